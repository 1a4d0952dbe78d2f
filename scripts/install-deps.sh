#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, where missing
# (git too where the tree is a checkout: the packages take their time from its
# last commit).
# Usage: scripts/install-deps.sh   (as root, or with sudo)
set -euo pipefail
source "$(dirname "$0")/usage.sh"

# One package a line, so additions merge cleanly.
packages=(
  g++
  make
  cmake
  libboost-dev
  libgtest-dev
  locales
  clang
  clang-format
  libclang-rt-dev
  valgrind
  g++-mingw-w64-x86-64
  g++-mingw-w64-i686
  wine64
  wine32:i386
  debootstrap
  zip
  unzip
  qtbase5-dev
  fonts-dejavu-core
  xvfb
  xauth
  python3-pefile
  libedit-dev
  tmux
  ccache
  iproute2
)
# A tree without history (an unpacked source archive) has no use for git.
[ -e "$(dirname "$0")/../.git" ] && packages+=(git)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
# Packages of another architecture (the 32-bit wine) need it known to dpkg.
for p in "${missing[@]}"; do
  arch=${p#*:}
  [ "$arch" != "$p" ] || continue
  dpkg --print-foreign-architectures | grep -qx "$arch" && continue
  if [ "$(id -u)" -eq 0 ]; then dpkg --add-architecture "$arch"; else sudo dpkg --add-architecture "$arch"; fi
done
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
elif command -v sudo >/dev/null 2>&1; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages (${missing[*]}); run this script as root." >&2
  exit 1
fi
