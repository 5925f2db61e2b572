#!/bin/sh
# The logind lock: with no system bus at all, on a private bus without logind, with
# python3-dbusmock's logind on it, with stand-ins that answer late, never or with a refusal,
# and on a bus that never answers.
# Usage: logind_inhibitor_test.sh TEST_BINARY WORK_DIR
set -eu
test_binary=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
pids=
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Waits until SOCKET exists.
wait_for_socket() {
  tries=0
  until [ -S "$1" ]; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || { echo "no socket $1 after 10 s" >&2; exit 1; }
    sleep 0.1
  done
}

# Starts a logind on the bus for the gtest FILTER, and ends it after: its arguments follow.
with_logind() {
  filter=$1
  shift
  "$@" >>"$work/logind.log" 2>&1 &
  logind=$!
  pids="$pids $logind"
  "$test_binary" --gtest_filter="$filter"
  kill "$logind"
  wait "$logind" || true
}

DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-bus "$test_binary" --gtest_filter='NoLogind.*'

export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/bus
dbus-daemon --session --nofork --nosyslog --address="$DBUS_SYSTEM_BUS_ADDRESS" &
pids="$pids $!"
wait_for_socket "$work/bus"
"$test_binary" --gtest_filter='NoLogind.*'

with_logind 'LogindInhibitor.*' /usr/bin/python3 -m dbusmock --system --template logind
# Later than the cold polkit's few seconds, never, and a refusal that comes late.
with_logind 'LateLogind*' /usr/bin/python3 "$here/support/logind_standin.py" late 5
with_logind 'MuteLogind.*' /usr/bin/python3 "$here/support/logind_standin.py" never
with_logind 'RefusingLogind.*' /usr/bin/python3 "$here/support/logind_standin.py" error 3

export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/mute-bus
/usr/bin/python3 "$here/support/mute_bus.py" "$work/mute-bus" &
pids="$pids $!"
wait_for_socket "$work/mute-bus"
"$test_binary" --gtest_filter='MuteBus*'
