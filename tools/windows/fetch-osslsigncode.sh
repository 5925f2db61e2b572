#!/usr/bin/env bash
# Fetches Debian's osslsigncode (Authenticode signing), which bookworm has only in its
# backports, into DIR and prints the path of the program. The machine's apt set-up is left
# alone: a private copy of its sources, pointed at the backports suite, serves apt-get
# download, and the package is unpacked into DIR, not installed.
# Usage: tools/windows/fetch-osslsigncode.sh DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mkdir -p "${1:?usage: $0 DIR}" && cd "$1" && pwd)
program=$dir/root/usr/bin/osslsigncode
if [ -x "$program" ]; then
  echo "$program"
  exit 0
fi

codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
apt_dir=$dir/apt
rm -rf "$apt_dir" "$dir/root"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
# The machine's own archive of this release, with the suite changed to its backports.
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  if [ -f "$list" ]; then
    sed -n "s/^deb\([[:space:]].*[[:space:]]\)$codename[[:space:]].*/deb\1$codename-backports main/p" "$list"
  fi
done >"$apt_dir/sources.list.d/backports.list"
for sources in /etc/apt/sources.list.d/*.sources; do
  if [ -f "$sources" ]; then
    awk -v suite="$codename" 'BEGIN { RS = ""; FS = "\n" }
      {
        uris = signed = ""; deb = release = 0
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) uris = $i
          if ($i ~ /^Signed-By:/) signed = $i
          if ($i ~ /^Types:/ && $i ~ /[[:space:]]deb([[:space:]]|$)/) deb = 1
          if ($i ~ "^Suites:.*[[:space:]]" suite "([[:space:]]|$)") release = 1
        }
        if (deb && release)
          printf "Types: deb\n%s\nSuites: %s-backports\nComponents: main\n%s\n\n", uris, suite, signed
      }' "$sources"
  fi
done >"$apt_dir/sources.list.d/backports.sources"
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")

if ! apt-get "${apt_options[@]}" update >"$apt_dir/update.log" 2>&1 ||
  ! (cd "$apt_dir" && apt-get "${apt_options[@]}" download osslsigncode) >>"$apt_dir/update.log" 2>&1; then
  cat "$apt_dir/update.log" >&2
  echo "osslsigncode: not to be had from $codename-backports through this machine's sources" >&2
  exit 1
fi
deb=$(echo "$apt_dir"/osslsigncode_*.deb)
# Its libraries come from the release itself, through the release group of the package list.
"$here/../install-packages.sh" release >&2
for package in $(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/|[^,]*//g; s/,/ /g'); do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || {
    echo "osslsigncode needs $package: add it to the release group of tools/packages.txt" >&2
    exit 1
  }
done
dpkg-deb -x "$deb" "$dir/root"
echo "$program"
