#!/bin/sh
# The logind lock: with no system bus at all, on a private bus without logind, then with
# python3-dbusmock's logind on it.
# Usage: logind_inhibitor_test.sh TEST_BINARY WORK_DIR
set -eu
test_binary=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
pids=
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-bus "$test_binary" --gtest_filter='NoLogind.*'

export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/bus
dbus-daemon --session --nofork --nosyslog --address="$DBUS_SYSTEM_BUS_ADDRESS" &
pids="$pids $!"
# The bus is up once its socket is there.
tries=0
until [ -S "$work/bus" ]; do
  tries=$((tries + 1))
  [ $tries -lt 100 ] || { echo "no private bus after 10 s" >&2; exit 1; }
  sleep 0.1
done
"$test_binary" --gtest_filter='NoLogind.*'

/usr/bin/python3 -m dbusmock --system --template logind >"$work/mock.log" 2>&1 &
pids="$pids $!"
"$test_binary" --gtest_filter='LogindInhibitor.*'
