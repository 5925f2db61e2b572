#!/bin/sh
# Passes when wine's debug output (channels trace+seh and warn+threadname) in LOG reports at
# least one fault and every fault it reports is in wine's own MIDI notify thread, the one
# winealsa names winealsa_midi_notify: a process that used the sequencer may crash there after
# it has ended itself. Any other fault, or none, is a crash of the program.
# Usage: wine-midi-crash.sh LOG
tr -d '\r' < "$1" | awk '
    # Each line of wine debug output starts with the hex id of the thread that printed it.
    /:warn:threadname:.*renamed to L"winealsa_midi_notify"/ { split($0, field, ":"); midi[field[1]] = 1 }
    # A fault inside a call into wine'\''s Unix side, and an exception no handler took.
    /:trace:seh:handle_syscall_fault code=/ { split($0, field, ":"); faults[++count] = field[1] }
    /^wine: Unhandled .*\(thread [0-9a-f]+\)/ {
        match($0, /\(thread [0-9a-f]+\)/)
        faults[++count] = substr($0, RSTART + 8, RLENGTH - 9)
    }
    END {
        if (count == 0) { print "wine reports no fault"; exit 1 }
        for (i = 1; i <= count; i++) {
            if (!(faults[i] in midi)) { print "wine reports a fault in thread " faults[i] ", not its MIDI thread"; exit 1 }
        }
        print "wine reports " count " fault(s), all in its MIDI notify thread"
    }'
