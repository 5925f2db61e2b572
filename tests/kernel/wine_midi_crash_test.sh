#!/bin/sh
# wine-midi-crash.sh on excerpts of wine's debug output as the wine VM test captures it: only a
# fault in wine's own MIDI notify thread passes.
set -u
verdict=$(dirname "$0")/wine-midi-crash.sh
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failures=0

# expect pass|fail NAME: the log is on standard input, its lines ended CR LF as wine ends them.
expect() {
    expected=$1
    name=$2
    sed 's/$/\r/' > "$log"
    if sh "$verdict" "$log" > /dev/null; then got=pass; else got=fail; fi
    if [ "$got" = "$expected" ]; then
        echo "ok: $name"
    else
        echo "FAIL: $name: expected $expected, got $got"
        failures=$((failures + 1))
    fi
}

renames='0124:warn:threadname:NtSetInformationThread Thread renamed to L"wine_rpcrt4_server"
012c:warn:threadname:NtSetInformationThread Thread renamed to L"winealsa_midi_notify"
@@EXIT 0'

printf '%s\n%s\n' "$renames" \
    '012c:trace:seh:handle_syscall_fault code=c0000005 flags=0 addr=0x24aeef0 ip=24aeef0 tid=012c' |
    expect pass "a fault in the MIDI notify thread after the status"
printf '%s\n%s\n%s\n' "$renames" \
    '012c:trace:seh:handle_syscall_fault code=c0000005 flags=0 addr=0x24aeef0 ip=24aeef0 tid=012c' \
    '0124:trace:seh:handle_syscall_fault code=c0000005 flags=0 addr=0x0 ip=0 tid=0124' |
    expect fail "a fault in the MIDI thread and one in another thread"
printf '%s\n%s\n' "$renames" \
    'wine: Unhandled page fault on write access to 0000000000000000 at address 000000014000153F (thread 0110), starting debugger...' |
    expect fail "an exception in the program's own thread"
printf '%s\n%s\n' "$renames" \
    'wine: Unhandled page fault on read access to 0000000000000000 at address 00007F15A0001234 (thread 012c), starting debugger...' |
    expect pass "an exception in the MIDI notify thread"
printf '%s\n%s\n' '0130:warn:threadname:NtSetInformationThread Thread renamed to L"wine_threadpool_worker"' \
    '0130:trace:seh:handle_syscall_fault code=c0000005 flags=0 addr=0x24aeef0 ip=24aeef0 tid=0130' |
    expect fail "a fault in a thread of another name"
printf '%s\n' "$renames" | expect fail "no fault reported (killed some other way)"

[ $failures -eq 0 ]
