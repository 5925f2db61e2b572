#!/usr/bin/env bash
# The window's and its boxes' frames under real X11 window managers: metacity and mutter (GNOME's
# family), kwin_x11 (KDE's) and openbox, each on an Xvfb of its own.
# Usage: window_manager_test.sh PROGRAM WORK_DIR
set -euo pipefail
program=$1
work=$2

if [ "${3-}" = --under ]; then
    wm=$4
    log=$work/$wm.log
    case $wm in
        kwin_x11) QT_QPA_PLATFORM=xcb kwin_x11 --replace > "$log" 2>&1 & ;;
        mutter) mutter --x11 --replace > "$log" 2>&1 & ;;
        *) "$wm" --replace > "$log" 2>&1 & ;;
    esac
    wm_pid=$!
    trap 'kill "$wm_pid" 2>/dev/null || true' EXIT
    # Ready once it names itself on the root window.
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "FAIL: $wm did not start"; cat "$log"; exit 1; }
    QT_QPA_PLATFORM=xcb timeout 120 "$program"
    exit
fi

rm -rf "$work"
mkdir -p "$work"
# A session bus that starts no services: kwin would have it start kglobalaccel5, which outlives
# the bus and holds the test's output open.
cat > "$work/session.conf" <<'EOF'
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
failures=0
for wm in metacity mutter kwin_x11 openbox; do
    echo "=== $wm"
    if ! command -v "$wm" > /dev/null; then
        echo "FAIL: $wm is not installed (tools/run-tests.sh installs it)"
        failures=$((failures + 1))
        continue
    fi
    # Each with a session bus of its own, which kwin needs.
    xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24 -nolisten tcp" \
        dbus-run-session --config-file="$work/session.conf" -- "$0" "$program" "$work" --under "$wm" || failures=$((failures + 1))
done
[ "$failures" -eq 0 ] || { echo "FAIL: $failures window manager(s)"; exit 1; }
echo PASS
