#!/usr/bin/env bash
# Boots Debian's kernel under qemu with a serial MIDI port whose Out is recorded here, runs the
# host's PipeWire and WirePlumber there from this machine's file system, and sends the image
# first with PipeWire's MIDI bridge idle (the rawmidi path), then with the bridge holding the
# devices (the sequencer path). Passes when the checks passed and WIRE_CHECK passes the wire
# (the image's first BYTES each time, no faster than the pacing); it prints the times on it.
# Usage: run-pipewire-vm-test.sh PROGRAM IMAGE BYTES WORKDIR WIRE_CHECK
set -euo pipefail
program=$(cd "$(dirname "$1")" && pwd)/${1##*/}
image=$(cd "$(dirname "$2")" && pwd)/${2##*/}
bytes=$3
work=$(mkdir -p "$4" && cd "$4" && pwd)
wire_check=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/initramfs.sh"
. "$here/boot-vm.sh"
for tool in pipewire wireplumber pw-link dbus-daemon; do
    command -v "$tool" > /dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
start_initramfs pipewire-guest-init.sh
cp "$here/host-root.sh" "$initramfs/"
printf '%s=%q\n' check "$program" image "$image" bytes "$bytes" \
    folders "$(dirname "$program") $(dirname "$image")" > "$initramfs/vm.env"
finish_initramfs snd-seq-dummy snd-seq-midi virtio_pci 9pnet_virtio 9p

# The wire: every piece qemu's serial port puts out, with the time it came. Nothing goes back in.
cable=$work/cable
rm -f "$cable.in" "$cable.out" "$work/wire.bin" "$work/wire.times" "$work/wire.marks"
mkfifo "$cable.in" "$cable.out"
perl -MTime::HiRes=time -e '
    open(my $wire, ">", $ARGV[0]) or die; open(my $times, ">", $ARGV[1]) or die;
    binmode STDIN; my $total = 0;
    $| = 1; select($times); $| = 1; select($wire); $| = 1;
    while (my $n = sysread(STDIN, my $piece, 4096)) {
        my $now = time; syswrite($wire, $piece); $total += $n;
        printf $times "%.6f %d\n", $now, $total;
    }' "$work/wire.bin" "$work/wire.times" < "$cable.out" > "$cable.in" &
plug=$!
trap 'kill "$plug" 2>/dev/null || true' EXIT

console_line() {
    # Where each transfer begins on the wire: it is quiet when the guest says so.
    case $1 in
        @@TRANSFER*) echo "${1#@@TRANSFER } $(stat -c %s "$work/wire.bin")" >> "$work/wire.marks" ;;
    esac
}
boot_vm /dev/null -m 1024 -smp 2 \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap
kill "$plug" 2>/dev/null || true
[ "$(grep -c '^PASS' "$log")" -eq 4 ] || { echo "FAIL: expected 4 PASS lines"; status=1; }
"$wire_check" "$image" "$bytes" "$work/wire.bin" "$work/wire.times" "$work/wire.marks" || status=1
[ $status -eq 0 ] && echo "PASS: the transfer beside PipeWire's MIDI bridge in a real kernel"
exit $status
