#!/bin/busybox sh
# The PipeWire test VM's /init: the kernel's MIDI stack with the serial MIDI port (its Out goes
# to the host, which records the wire), the host's file system shared in read-only, and there a
# session bus, PipeWire and WirePlumber as a desktop session starts them. The image goes out
# once while PipeWire's MIDI bridge is idle and once after a link makes it take the devices.
# vm.env names the host's paths.
. /guest-start.sh

. /host-root.sh
# A desktop's /run: logind's folders, which WirePlumber watches, and the user's runtime folder.
mount -t tmpfs run "$host/run"
mkdir -p "$host"/run/systemd/seats "$host"/run/systemd/sessions "$host"/run/systemd/users \
    "$host"/run/systemd/machines "$host/run/user/0"
chmod 0700 "$host/run/user/0"

in_host() {
    chroot "$host" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp XDG_RUNTIME_DIR=/run/user/0 \
        DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/0/bus "$@"
}
check() {
    echo "@@CHECK $* at $(cut -d' ' -f1 /proc/uptime)"
    timeout 300 chroot "$host" "$check" "$@" || echo "FAIL: pipewire_kernel_check $* (exit $?)"
}

in_host dbus-daemon --session --address=unix:path=/run/user/0/bus --nofork --nopidfile > /dbus.log 2>&1 &
waited=0
until [ -S "$host/run/user/0/bus" ] || [ $waited -ge 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
in_host pipewire > /pipewire.log 2>&1 &
in_host wireplumber > /wireplumber.log 2>&1 &
# WirePlumber makes the bridge's node once it has seen the sequencer.
waited=0
until in_host pw-link -i 2> /dev/null | grep -q '^Midi-Bridge:' || [ $waited -ge 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
echo "PipeWire's MIDI bridge came up after $waited tenths of a second"
in_host pw-link -i | grep -q '^Midi-Bridge:' || echo "FAIL: PipeWire's MIDI bridge is not there"

check list
echo "@@TRANSFER rawmidi"
check send rawmidi "$image" "$bytes"
# Any link between MIDI ports starts the bridge's node, which then holds every rawmidi device.
output=$(in_host pw-link -o | grep '^Midi-Bridge:Midi Through' | head -1)
input=$(in_host pw-link -i | grep '^Midi-Bridge:Midi Through' | head -1)
in_host pw-link "$output" "$input" || echo "FAIL: linking \"$output\" to \"$input\""
sleep 2
check list
echo "@@TRANSFER sequencer"
check send sequencer "$image" "$bytes"
for log in dbus pipewire wireplumber; do
    sed "s/^/$log: /" "/$log.log"
done
echo "@@DONE $(cut -d' ' -f1 /proc/uptime)"
poweroff -f
