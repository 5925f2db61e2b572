#!/usr/bin/env bash
# Installs the Debian packages of the named groups of tools/packages.txt that are not installed
# yet (needs root or sudo), with one update of the package lists.
# Usage: tools/install-packages.sh GROUP...
set -euo pipefail
list=$(dirname "$0")/packages.txt
packages=()
for group in "$@"; do
  found=$(awk -v group="$group:" '
    $1 == group { for (i = 2; i <= NF; i++) print $i; seen = 1 }
    END { exit !seen }' "$list") || {
    echo "$0: no group $group in $list" >&2
    exit 2
  }
  read -r -d '' -a words <<<"$found" || true
  packages+=("${words[@]}")
done
missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
((${#missing[@]})) || exit 0
# sudo resets the environment: the setting that keeps apt from asking goes through env.
as_root=(env DEBIAN_FRONTEND=noninteractive)
[ "$(id -u)" -eq 0 ] || as_root=(sudo "${as_root[@]}")
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
# A font package's own install script can rewrite a font folder after fontconfig built its
# cache, which no trigger notices; every Qt program would then print fontconfig's error and
# write a cache of its own.
if command -v fc-cache >/dev/null; then
  "${as_root[@]}" fc-cache --system-only
fi
