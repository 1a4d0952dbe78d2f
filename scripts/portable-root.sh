#!/usr/bin/env bash
# Makes the Debian 11 root (glibc 2.31) in which the portable Linux library is
# compiled, once per machine: every clone links build/portable-root to the
# machine's root, kept outside the clones and named by the hash of its recipe,
# so a changed recipe makes a new one. The folder is NORVANE_ROOT_CACHE, else
# /var/cache/norvane where it may be written, else $XDG_CACHE_HOME/norvane
# (~/.cache/norvane).
# Usage: scripts/portable-root.sh   -> prints the root's path
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
link="$PWD/build/portable-root"
suite=bullseye
packages=g++,libboost-dev
variant=minbase
recipe="debootstrap --variant=$variant --include=$packages $suite; apt archives emptied"
hash=$(printf '%s\n' "$recipe" | sha256sum | cut -c1-16)
cache=${NORVANE_ROOT_CACHE:-}
if [ -z "$cache" ]; then
  if mkdir -p /var/cache/norvane 2>/dev/null && [ -w /var/cache/norvane ]; then
    cache=/var/cache/norvane
  else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/norvane
  fi
fi
mkdir -p "$cache"
root="$cache/debian11-root-$hash"

# build/portable-root names the machine's root (an older clone's own root
# folder there is replaced by the link).
use_root() {
  mkdir -p "$(dirname "$link")"
  if [ "$(readlink "$link" 2>/dev/null || true)" != "$root" ]; then
    if [ -d "$link" ] && [ ! -L "$link" ]; then
      if [ "$(id -u)" -eq 0 ]; then rm -rf "$link"; else sudo rm -rf "$link"; fi
    fi
    ln -sfn "$root" "$link"
  fi
  echo "$root"
}
if [ -f "$root/.norvane-ready" ]; then
  use_root
  exit 0
fi

# One clone makes it; another that asks meanwhile waits for it.
exec 9>"$root.lock"
flock 9
if [ -f "$root/.norvane-ready" ]; then
  use_root
  exit 0
fi

# The Debian mirror this machine's apt already uses (deb822 or one-line form).
mirror=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -n1 || true)
if [ -z "$mirror" ]; then
  mirror=$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\).*/\2/p' /etc/apt/sources.list 2>/dev/null | grep -v security | head -n1 || true)
fi
[ -n "$mirror" ] || { echo "no Debian mirror in the apt sources" >&2; exit 1; }

# debootstrap makes device nodes and files of many owners: it needs root.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 ||
    { echo "Making the Debian 11 root needs root or sudo (debootstrap); run scripts/portable-root.sh once as root." >&2; exit 1; }
  as_root=(sudo)
fi
"${as_root[@]}" rm -rf "$root"
mkdir -p "$(dirname "$root")"
echo "Making the $suite root for the portable library (once) ..." >&2
# debootstrap checks the release's signature with Debian's archive keyring.
"${as_root[@]}" debootstrap --variant="$variant" --include="$packages" "$suite" "$root" "$mirror" >"$root.log" 2>&1 || {
  tail -n 20 "$root.log" >&2
  exit 1
}
"${as_root[@]}" sh -c 'rm -rf "$1"/var/cache/apt/archives/*.deb' sh "$root"
"${as_root[@]}" touch "$root/.norvane-ready"
use_root
