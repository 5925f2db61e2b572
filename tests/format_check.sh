#!/bin/sh
# Names every C and C++ source whose layout differs from .clang-format.
set -eu
root=$1
if ! command -v clang-format >/dev/null; then
  echo "clang-format is not installed (tools/install-packages.sh format)"
  exit 77
fi
cd "$root"
differ=$(find app bench help platform resources tests transmit \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print | sort | while read -r file; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || echo "$file"
done)
[ -z "$differ" ] && exit 0
echo "Not laid out as .clang-format says (clang-format -i FILE...):"
echo "$differ"
exit 1
