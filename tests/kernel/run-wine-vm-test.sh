#!/usr/bin/env bash
# Boots Debian's kernel under qemu with a serial MIDI port cabled back to itself, as the ALSA
# test does, and runs STEPS there (a steps file beside this script) under wine, from the host's
# own file system. Passes when the steps printed no FAIL and the bytes on the cable are the first
# BYTES of the image (`all`: the whole image and nothing after it), each chunk framed as wine
# frames it, no faster than the pacing. The steps get FILE... (host paths) as their arguments.
# Usage: run-wine-vm-test.sh STEPS IMAGE BYTES WORKDIR [FILE...]
set -euo pipefail
steps=$1
image=$2
bytes=$3
work=$(mkdir -p "$4" && cd "$4" && pwd)
shift 4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/initramfs.sh"
run_under_wine=$(cd "$here/../../tools" && pwd)/run-under-wine.sh
whole=0
if [ "$bytes" = all ]; then
    bytes=$(stat -c %s "$image")
    whole=1
fi
cache=$work/cache
"$here/fetch-guest.sh" "$cache"
kernel_version=$(cat "$cache/kernel-version")

# The initramfs: busybox, the MIDI and 9p modules, and where the programs live on the host.
initramfs=$work/initramfs
rm -rf "$initramfs"
mkdir -p "$initramfs"/{bin,proc,sys,dev}
cp "$cache/root/bin/busybox" "$initramfs/bin/"
cp "$here/serial-midi.sh" "$initramfs/"
cp "$here/wine-guest-init.sh" "$initramfs/init"
cp "$here/$steps" "$initramfs/steps.sh"
# The host's folders that the guest needs; its wine runs as the user who runs this.
folders="${run_under_wine%/*} $here ${image%/*}"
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
add_modules "$initramfs" "$cache" "$kernel_version" snd-seq-midi snd-serial-u16550 virtio_pci 9pnet_virtio 9p
pack_initramfs "$initramfs" "$work/initramfs.gz"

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
milliseconds() { echo $(($(date +%s%N) / 1000000)); }

log=$work/console.log
rm -f "$log"
started=$(milliseconds)
set +e
timeout 900 qemu-system-x86_64 -machine pc -m 1024 -smp 2 -display none \
    -monitor none -nic none -no-reboot -kernel "$cache/vmlinux" -initrd "$work/initramfs.gz" \
    -append "console=ttyS0 quiet cryptomgr.notests panic=-1" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$work,mount_tag=work,security_model=none,multidevs=remap" \
    -serial stdio -serial "pipe:$cable" < /dev/null 2>&1 |
while IFS= read -r line; do
    line=${line%$'\r'}
    echo "$line" | tee -a "$log"
done
qemu_status=${PIPESTATUS[0]}
set -e
echo "the VM ran $(($(milliseconds) - started)) ms (qemu exit $qemu_status)"
kill "$plug" 2>/dev/null || true

status=0
grep -q '^@@DONE' "$log" || { echo "FAIL: the VM ended before its checks did"; status=1; }
grep -q '^FAIL' "$log" && status=1
# wine sends each chunk as a whole SysEx message: F0 before one that does not start with it,
# F7 after one that does not end with it. The driver's port select (F5 01) comes first.
perl -e '
    my ($image, $wire, $times, $bytes, $whole) = @ARGV;
    local $/; open(my $f, "<", $image) or die; binmode $f; my $data = substr(<$f>, 0, $bytes);
    open(my $w, "<", $wire) or die; binmode $w; my $got = <$w>;
    my @arrived = map { [split] } do { open(my $t, "<", $times) or die; split /\n/, <$t> };
    my ($expected, @starts, @windows) = ("\xF5\x01");
    for (my ($at, $size) = (0, 32); $at < length $data; $at += $size, $size = 64) {
        my $chunk = substr($data, $at, $size);
        push @starts, length $expected;
        push @windows, int(length($chunk) * 10000 * 3.5555555555555555e-5 + 0.5);
        $expected .= ($chunk =~ /^\xF0/ ? "" : "\xF0") . $chunk . ($chunk =~ /\xF7$/ ? "" : "\xF7");
    }
    $windows[0] += 500;
    my $same = substr($got, 0, length $expected) eq $expected;
    unless ($same) {
        my $i = 0; $i++ while substr($got, $i, 1) eq substr($expected, $i, 1);
        print "FAIL: the wire differs from the framed image at byte $i\n"; exit 1;
    }
    if ($whole && length $got > length $expected) {
        printf "FAIL: the wire holds %d bytes after the image\n", length($got) - length $expected; exit 1;
    }
    # Offsets rise, so each arrival is found from where the last one was.
    my $piece = 0;
    my $arrival = sub { my $offset = shift; $piece++ while $arrived[$piece][1] <= $offset; $arrived[$piece][0] };
    my ($first, $ideal, $worst, $late) = ($arrival->($starts[0]), 0, 1e9, 0);
    for my $k (1 .. $#starts) {
        $ideal += $windows[$k - 1];
        $late = ($arrival->($starts[$k]) - $first) * 1000 - $ideal;
        $worst = $late if $late < $worst;
    }
    printf "the wire holds the first %d bytes of the image in %d chunks, framed as wine frames them; " .
        "(arrival - ideal schedule) from the first chunk: worst %.1f ms, last chunk %.1f ms\n",
        length $data, scalar @starts, $worst, $late;
    # Measured from the first chunk, so a pace that runs fast adds up over the transfer; the
    # emulated cable may deliver any one chunk a few milliseconds late, the first one too.
    if ($worst < -10) { print "FAIL: the chunks arrived faster than the pacing allows\n"; exit 1 }
' "$image" "$work/wire.bin" "$work/wire.times" "$bytes" "$whole" || status=1
[ $status -eq 0 ] && echo "PASS: $steps under wine in a real kernel"
exit $status
