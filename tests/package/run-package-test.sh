#!/usr/bin/env bash
# Builds the Debian package and checks it the way a user meets it: installed with apt into a
# fresh Debian 12 root, started by an ordinary user and by root, who ask for the instructions,
# then purged.
#   run-package-test.sh package BUILD_DIR SOURCE_DIR WORK_DIR   (the ctest entry)
#   run-package-test.sh in-root ROOT                            (mmdebstrap's hook)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
self=$here/$(basename "$0")
user=tester
home=/home/$user

package() {
  local build=$1 source=$2 work=$3
  rm -rf "$work"
  mkdir -p "$work"
  cpack --config "$build/CPackConfig.cmake" -B "$work"
  local deb
  deb=$(echo "$work"/tessaro-updater_*.deb)
  [ -f "$deb" ] || { echo "cpack made no package"; exit 1; }
  dpkg-deb --info "$deb"
  lintian --fail-on error --display-info "$deb" | tee "$work/lintian.txt"
  # Built with Debian's hardening flags: fortified functions, relocations bound at start.
  if grep -q hardening- "$work/lintian.txt"; then
    echo "lintian finds the program unhardened"
    exit 1
  fi
  # The metainfo's id and launchable name the desktop file the package holds.
  dpkg-deb -x "$deb" "$work/tree"
  appstreamcli validate-tree --no-net "$work/tree"
  # The icons' theme, and Qt's Wayland plugin for a session without Xwayland.
  dpkg-deb --field "$deb" Depends | grep -qw hicolor-icon-theme || { echo "No Depends on hicolor-icon-theme"; exit 1; }
  dpkg-deb --field "$deb" Recommends | grep -qw qt6-wayland || { echo "No Recommends of qt6-wayland"; exit 1; }
  # Root only when the test command runs as root, never through a password that sudo still holds.
  if [ "$(id -u)" -ne 0 ]; then
    # ctest lists the test as skipped; the test command's summary shows this last line.
    echo "The package test makes a Debian root: it runs only when the test command runs as root."
    exit 77
  fi
  install_check "$deb" "$source"
}

install_check() {
  export PACKAGE_DEB=$1 PACKAGE_SOURCE=$2
  PACKAGE_LISTS=$(mktemp -d)
  export PACKAGE_LISTS
  trap 'rm -rf "$PACKAGE_LISTS"' EXIT
  # The fresh root takes the machine's own apt sources; mmdebstrap removes it again at the end.
  local sources=()
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$file" ] && sources+=("$file")
  done
  # A private X server; the root reaches it through its abstract socket, like a local client.
  # -noreset: each look for the window is a client of its own, whose end would otherwise reset
  # the server under the program's start.
  # timeout --foreground, here and below: a plain timeout puts apt into a background process
  # group, which the terminal stops when apt touches it.
  xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -nolisten tcp -noreset" \
    timeout --foreground 800 mmdebstrap --variant=minbase --customize-hook="\"$self\" in-root \"\$1\"" \
      bookworm /dev/null "${sources[@]}"
}

# in_root SECONDS CHROOT_ARGS...: runs a command in the root with its own /proc, which
# vanishes with the command, and ends it after SECONDS.
in_root() {
  local seconds=$1
  shift
  timeout --foreground "$seconds" unshare --mount-proc="$root/proc" chroot "$@"
}

# Every file and directory of the root that a package could leave, one a line. The homes hold
# what the program wrote for the user and for root, which no package manager removes.
root_files() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./run \
      -o -path ./tmp -o -path ./var/lib/apt -o -path ./var/lib/dpkg -o -path ./var/log \
      -o -path ./var/cache/apt -o -path ./var/cache/debconf -o -path ./var/cache/ldconfig \
      -o -path ".$home" -o -path ./root \) -prune -o -print | LC_ALL=C sort)
}

# wait_for SECONDS DESCRIPTION COMMAND...: polls until COMMAND succeeds.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || { echo "Gave up after ${seconds} s waiting for $what"; return 1; }
    sleep 0.2
  done
}

program_ended() { ! kill -0 "$program" 2>/dev/null; }

# Fails at once when the program has ended, rather than when the wait for it runs out.
program_running() {
  program_ended || return 0
  local status=0
  wait "$program" || status=$?
  echo "The program ended early, with status $status"
  exit 1
}

program_window() {
  program_running
  window=$(xdotool search --onlyvisible --class tessaro-updater 2>/dev/null | head -n 1)
  [ -n "$window" ]
}

page_opened() {
  program_running
  test -s "$root/tmp/opened"
}

stop_program() {
  if [ -n "${program-}" ] && kill -0 "$program" 2>/dev/null; then
    kill "$program"
    wait "$program" || true
  fi
}

# use_program USER HOME: starts the installed program as USER, presses F1, checks the page
# that reaches the opener, and ends the program with Escape.
use_program() {
  local who=$1 home_of=$2
  rm -f "$root/tmp/opened"
  # Started straight from this shell, so that $! is the process that ends it.
  timeout 300 unshare --mount-proc="$root/proc" chroot --userspec="$who:$who" "$root" \
    env -i HOME="$home_of" USER="$who" PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$DISPLAY" \
    TESSARO_UPDATER_DEBUG=1 \
    XAUTHORITY="$home_of/.Xauthority" tessaro-updater &
  program=$!
  local window
  wait_for 30 "the program's window" program_window
  timeout 20 xdotool windowfocus --sync "$window" key F1
  wait_for 30 "the page to be handed to the opener" page_opened

  local written
  written=$(ls "$root/usr/bin" | grep -E '\.htm$|\.gif$' || true)
  [ -z "$written" ] || { echo "Run as $who, the program wrote into /usr/bin: $written"; exit 1; }
  local cache=$root$home_of/.cache/tessaro-updater
  cmp "$cache/tessaro-updater.htm" "$PACKAGE_SOURCE/resources/instructions.htm"
  cmp "$cache/brenwick_logo.gif" "$PACKAGE_SOURCE/resources/brenwick_logo.gif"
  [ "$(stat -c %a "$cache")" = 700 ] || { echo "The cache directory is not private: $(stat -c %a "$cache")"; exit 1; }
  local opened expected=file://$home_of/.cache/tessaro-updater/tessaro-updater.htm
  opened=$(cat "$root/tmp/opened")
  [ "$opened" = "$expected" ] || { echo "The opener was given '$opened', not '$expected'"; exit 1; }

  # Escape ends the program at once.
  timeout 20 xdotool windowfocus --sync "$window" key Escape
  wait_for 20 "the program to end after Escape" program_ended
  wait "$program" || { echo "The program ended with status $?"; exit 1; }
  program=
}

in_root_check() {
  root=$1
  trap stop_program EXIT
  in_root 30 "$root" useradd --create-home "$user"
  # Stands in for the desktop's opener and records what it is asked to open.
  printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> /tmp/opened\n' > "$root/usr/local/bin/xdg-open"
  chmod 755 "$root/usr/local/bin/xdg-open"
  install -m 600 "$XAUTHORITY" "$root$home/.Xauthority"
  in_root 30 "$root" chown "$user:" "$home/.Xauthority"

  root_files > "$PACKAGE_LISTS/before"
  in_root 30 "$root" dpkg-query -W -f='${Package}\n' | sort > "$PACKAGE_LISTS/packages-before"
  cp "$PACKAGE_DEB" "$root/tmp/"
  local deb=/tmp/$(basename "$PACKAGE_DEB")
  DEBIAN_FRONTEND=noninteractive in_root 600 "$root" \
    apt-get install --quiet --yes --no-install-recommends "$deb"
  in_root 30 "$root" dpkg-query -W -f='${Package}\n' | sort > "$PACKAGE_LISTS/packages-after"
  echo "Installed with the package: $(comm -13 "$PACKAGE_LISTS/packages-before" "$PACKAGE_LISTS/packages-after" | tr '\n' ' ')"

  # As the user, with nothing of root's environment; then as root, whose program folder takes
  # files: the page and its logo go into each one's cache folder, never into /usr/bin.
  use_program "$user" "$home"
  install -m 600 "$XAUTHORITY" "$root/root/.Xauthority"
  use_program root /root

  DEBIAN_FRONTEND=noninteractive in_root 300 "$root" apt-get purge --quiet --yes --autoremove tessaro-updater
  if in_root 30 "$root" dpkg-query -W tessaro-updater 2>/dev/null; then
    echo "dpkg still knows the package after the purge"
    exit 1
  fi
  root_files > "$PACKAGE_LISTS/after"
  diff -u "$PACKAGE_LISTS/before" "$PACKAGE_LISTS/after" || { echo "The purge left the files above behind"; exit 1; }
  echo "Installed, used and purged: nothing of the package is left."
}

case ${1-} in
  package) shift; package "$@" ;;
  in-root) shift; in_root_check "$@" ;;
  *) echo "usage: $0 package BUILD_DIR SOURCE_DIR WORK_DIR" >&2; exit 2 ;;
esac
