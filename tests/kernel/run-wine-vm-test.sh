#!/usr/bin/env bash
# Boots Debian's kernel under qemu with a serial MIDI port cabled back to itself, as the ALSA
# test does, and runs STEPS there (a steps file beside this script) under wine, from the host's
# own file system. Passes when the steps printed no FAIL and WIRE_CHECK (wine_wire_check) finds
# on the cable the first BYTES of the image (`all`: the whole image and nothing after it), each
# chunk framed as wine frames it, no faster than the pacing. The steps get FILE... (host paths)
# as their arguments.
# Usage: run-wine-vm-test.sh STEPS IMAGE BYTES WORKDIR WIRE_CHECK [FILE...]
set -euo pipefail
steps=$1
image=$2
bytes=$3
work=$(mkdir -p "$4" && cd "$4" && pwd)
wire_check=$5
shift 5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/initramfs.sh"
. "$here/boot-vm.sh"
run_under_wine=$(cd "$here/../../tools/windows" && pwd)/run-under-wine.sh
whole=0
if [ "$bytes" = all ]; then
    bytes=$(stat -c %s "$image")
    whole=1
fi
# The initramfs: the steps, and where the programs live on the host.
start_initramfs wine-guest-init.sh
cp "$here/host-root.sh" "$initramfs/"
cp "$here/$steps" "$initramfs/steps.sh"
# The host's folders that the guest needs (the tests' folder holds the screen reader too); its
# wine runs as the user who runs this.
folders="${run_under_wine%/*} ${here%/*} ${image%/*}"
for file in "$@"; do
    folders+=" $(cd "$(dirname "$file")" && pwd)"
done
{
    printf '%s=%q\n' work "$work" run_under_wine "$run_under_wine" kernel_tests "$here" \
        image "$image" bytes "$bytes" folders "$folders" user "$(id -u)" group "$(id -g)"
    printf 'set --'
    printf ' %q' "$@"
    echo
} > "$initramfs/vm.env"
finish_initramfs snd-seq-midi virtio_pci 9pnet_virtio 9p

# The prefix is made here, where it is quick; the VM starts its own server on it.
"$run_under_wine" "$work/wine" cmd /c exit 0
WINEPREFIX=$work/wine wineserver -k -w 2>/dev/null || true

# The MIDI cable, with the time at which each piece of the wire arrived.
cable=$work/cable
rm -f "$cable.in" "$cable.out" "$work/wire.bin" "$work/wire.times"
mkfifo "$cable.in" "$cable.out"
perl -MTime::HiRes=time -e '
    open(my $wire, ">", $ARGV[0]) or die; open(my $times, ">", $ARGV[1]) or die;
    binmode STDIN; binmode STDOUT; my $total = 0;
    while (my $n = sysread(STDIN, my $piece, 4096)) {
        my $now = time; syswrite(STDOUT, $piece); syswrite($wire, $piece); $total += $n;
        printf $times "%.6f %d\n", $now, $total;
    }' "$work/wire.bin" "$work/wire.times" < "$cable.out" > "$cable.in" &
plug=$!
trap 'kill "$plug" 2>/dev/null || true' EXIT

console_line() { :; }
boot_vm /dev/null -m 1024 -smp 2 \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$work,mount_tag=work,security_model=none,multidevs=remap"
kill "$plug" 2>/dev/null || true
# On the host, once the VM's wine server is gone; wine reaches host paths through drive Z:.
"$run_under_wine" "$work/wine" "$wire_check" "Z:$image" "Z:$work/wire.bin" "Z:$work/wire.times" \
    "$bytes" "$whole" || status=1
WINEPREFIX=$work/wine wineserver -k -w 2>/dev/null || true
[ $status -eq 0 ] && echo "PASS: $steps under wine in a real kernel"
exit $status
