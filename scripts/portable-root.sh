#!/usr/bin/env bash
# Makes the Debian 11 root (glibc 2.31) in which the portable Linux library is
# compiled, once: a finished root under build/ is kept and reused.
# Usage: scripts/portable-root.sh   -> prints the root's path
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
root="$PWD/build/portable-root"
suite=bullseye
packages=g++,libboost-dev

if [ -f "$root/.norvane-ready" ]; then
  echo "$root"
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
"${as_root[@]}" debootstrap --variant=minbase --include="$packages" "$suite" "$root" "$mirror" >"$root.log" 2>&1 || {
  tail -n 20 "$root.log" >&2
  exit 1
}
"${as_root[@]}" sh -c 'rm -rf "$1"/var/cache/apt/archives/*.deb' sh "$root"
# The compilers run in the root with the repository at the same path as outside.
"${as_root[@]}" mkdir -p "$root$PWD"
"${as_root[@]}" touch "$root/.norvane-ready"
echo "$root"
