#!/usr/bin/env bash
# Boots Debian's kernel under qemu (software emulation) with a serial MIDI port cabled back to
# itself and the kernel's software USB controller, and runs alsa_kernel_check there. Passes when every check passed and the VM got to
# its end; a VM that dies early, hangs or prints a FAIL line fails the run.
# Usage: run-vm-test.sh PROGRAM IMAGE WORKDIR
set -euo pipefail
program=$1
image=$2
work=$(mkdir -p "$3" && cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/initramfs.sh"
. "$here/boot-vm.sh"
# The initramfs: the check with its libraries and ALSA's configuration.
start_initramfs guest-init.sh
mkdir -p "$initramfs/usr/share/alsa"
cp "$program" "$initramfs/alsa_kernel_check"
cp "$image" "$initramfs/image.syx"
cp /usr/share/alsa/alsa.conf "$initramfs/usr/share/alsa/"
for library in $(ldd "$program" | grep -o '/[^ ]*'); do
    mkdir -p "$initramfs$(dirname "$library")"
    cp -L "$library" "$initramfs$library"
done
finish_initramfs snd-seq-dummy snd-virmidi snd-seq-midi configfs libcomposite usb_f_midi dummy_hcd \
    snd-usb-audio

# The MIDI cable: qemu writes the port's output to cable.out and reads its input from cable.in.
cable=$work/cable
rm -f "$cable.in" "$cable.out" "$work/wire.bin"
mkfifo "$cable.in" "$cable.out"
# Both ends open cable.out first, then cable.in, so the blocking FIFO opens meet.
tee "$work/wire.bin" < "$cable.out" > "$cable.in" &
plug=$!
cleanup() { kill -CONT "$plug" 2>/dev/null || true; kill "$plug" 2>/dev/null || true; }
trap cleanup EXIT

# ctest shows a test's output only once it ends: on a terminal, each check is also shown there
# as it passes or fails, rather than 4 minutes of silence.
progress=/dev/null
if { : > /dev/tty; } 2> /dev/null; then
    progress=/dev/tty
fi
# The guest's console input: the host's answers to the check. Held open here, so qemu never
# reads an end of it.
rm -f "$work/console.in"
mkfifo "$work/console.in"
exec 3<>"$work/console.in"
console_line() {
    case $1 in
        # The check jams the cable to get a chunk stuck at the device, then lets it go. It
        # goes on once told that the cable has stopped.
        @@STALL*)
            kill -STOP $plug
            until [ "$(cut -d' ' -f3 "/proc/$plug/stat")" = T ]; do sleep 0.01; done
            echo @@STOPPED >&3 ;;
        @@RESUME*) kill -CONT $plug ;;
        @@BOOTED*) echo "booted after $(($(milliseconds) - started)) ms (guest uptime ${1#@@BOOTED } s)" ;;
        @@RESULT*) echo "alsa_kernel: ${1#@@RESULT }" > "$progress" ;;
        PASS*|FAIL*) echo "alsa_kernel: $1 after $((($(milliseconds) - started) / 1000)) s" > "$progress" ;;
    esac
}
boot_vm "$work/console.in" -m 512 -smp 1
ran=$(sed -n 's/^@@DONE \([0-9]*\) checks.*/\1/p' "$log")
[ "$(grep -c '^PASS' "$log")" = "${ran:-none}" ] || { echo "FAIL: expected ${ran:-no} PASS lines, one for each check the guest ran"; status=1; }
# The driver puts a port select (F5 01) on the wire before the first byte; its input strips it.
[ "$(head -c 2 "$work/wire.bin" | od -An -tx1 | tr -d ' ')" = f501 ] ||
    { echo "FAIL: no F5 01 port select at the start of the wire"; status=1; }
[ $status -eq 0 ] && echo "PASS: the ALSA backend in a real kernel"
exit $status
