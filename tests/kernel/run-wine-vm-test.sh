#!/usr/bin/env bash
# Boots Debian's kernel under qemu with a serial MIDI port cabled back to itself, as the ALSA
# test does, and runs the WinMM backend there under wine, from the host's own file system.
# Passes when the bytes on the cable are the start of the image, each chunk framed as wine
# frames it, no faster than the pacing, and the backend's tests passed on that port.
# Usage: run-wine-vm-test.sh CHECK_PROGRAM BACKEND_TEST IMAGE WORKDIR
set -euo pipefail
check_program=$1
backend_test=$2
image=$3
work=$(mkdir -p "$4" && cd "$4" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/initramfs.sh"
run_under_wine=$(cd "$here/../../tools" && pwd)/run-under-wine.sh
bytes=8192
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
printf '%s=%q\n' work "$work" run_under_wine "$run_under_wine" check_program "$check_program" \
    backend_test "$backend_test" image "$image" bytes "$bytes" > "$initramfs/vm.env"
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
grep -q '^\[  PASSED  \]' "$log" || { echo "FAIL: the backend's tests did not pass"; status=1; }
grep -q '^\[  SKIPPED \] WinmmPort' "$log" && { echo "FAIL: the port tests were skipped"; status=1; }
# wine sends each chunk as a whole SysEx message: F0 before one that does not start with it,
# F7 after one that does not end with it. The driver's port select (F5 01) comes first.
perl -e '
    my ($image, $wire, $times, $bytes) = @ARGV;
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
    my $arrival = sub { my $offset = shift; for (@arrived) { return $_->[0] if $_->[1] > $offset } };
    my ($early, $worst) = (0, 1e9);
    for my $k (1 .. $#starts) {
        my $gap = ($arrival->($starts[$k]) - $arrival->($starts[0])) * 1000;
        my $ideal = 0; $ideal += $windows[$_] for 0 .. $k - 1;
        $worst = $gap - $ideal if $gap - $ideal < $worst;
    }
    printf "the wire holds the first %d bytes of the image in %d chunks, framed as wine frames them; " .
        "worst (arrival - ideal schedule) from the first chunk: %.1f ms\n", length $data, scalar @starts, $worst;
    # Measured from the first chunk, so a pace that runs fast adds up over the transfer; the
    # emulated cable may deliver any one chunk a few milliseconds late, the first one too.
    if ($worst < -10) { print "FAIL: the chunks arrived faster than the pacing allows\n"; exit 1 }
' "$image" "$work/wire.bin" "$work/wire.times" "$bytes" || status=1
[ $status -eq 0 ] && echo "PASS: the WinMM backend under wine in a real kernel"
exit $status
