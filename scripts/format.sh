#!/usr/bin/env bash
# Formats every C and C++ source the repository tracks (.cpp, .h, .c) with
# clang-format and the style in .clang-format at the root.
# Usage: scripts/format.sh [--check]
#   --check: changes nothing; lists the files clang-format would change and
#   fails if there are any.
# The clang-format of Debian 12 (version 14) made the style's measure; another
# version may lay out a few lines differently. CLANG_FORMAT names another binary.
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
check=
case ${1-} in
  --check) check=1 ;;
  "") ;;
  *) echo "unknown option $1 (usage: scripts/format.sh [--check])" >&2; exit 2 ;;
esac
format=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}
[ -n "$format" ] || { echo "clang-format is not installed (scripts/install-deps.sh installs it)" >&2; exit 2; }
git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  { echo "scripts/format.sh formats the files git tracks: it needs a git checkout" >&2; exit 2; }
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c')
if [ -z "$check" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 20 -P 4 "$format" -i --style=file
  exit 0
fi
differ=0
for file in "${files[@]}"; do
  if ! "$format" --style=file "$file" | cmp -s - "$file"; then
    echo "$file"
    differ=1
  fi
done
[ "$differ" -eq 0 ] || echo "these files differ from the style in .clang-format: scripts/format.sh formats them" >&2
exit "$differ"
