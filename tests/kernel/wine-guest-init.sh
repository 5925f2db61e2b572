#!/bin/busybox sh
# The wine test VM's /init: the kernel's MIDI stack with the serial MIDI port cabled back to
# itself, the host's file system shared in read-only (the test's work folder writable), and
# the WinMM backend run from there under wine. vm.env names the host's paths.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
. /vm.env
echo "@@BOOTED $(cut -d' ' -f1 /proc/uptime)"

for module in snd-seq-midi virtio_pci 9pnet_virtio 9p; do
    modprobe "$module" || echo "FAIL: modprobe $module"
done
. /serial-midi.sh

host=/host
mkdir -p "$host"
# The page cache, so that wine can map programs straight from the share.
share_options=trans=virtio,version=9p2000.L,msize=262144,cache=loose
mount -t 9p -o "$share_options,ro" hostroot "$host" || echo "FAIL: mounting the host"
mount -t proc proc "$host/proc"
mount -t sysfs sys "$host/sys"
mount -t devtmpfs dev "$host/dev"
# wine's server needs a /tmp it can write. The test's own folders may lie in the host's /tmp:
# they come back into the private one from a view of the host's kept aside.
mkdir -p /host-tmp
mount -o bind "$host/tmp" /host-tmp
mount -t tmpfs tmp "$host/tmp"
for folder in "${run_under_wine%/*}" "${check_program%/*}" "${backend_test%/*}" "${image%/*}"; do
    case $folder in
        /tmp/*) mkdir -p "$host$folder" && mount -o bind "/host-tmp${folder#/tmp}" "$host$folder" ;;
    esac
done
mkdir -p "$host$work"
mount -t 9p -o "$share_options" work "$host$work" || echo "FAIL: mounting $work"
mkdir -p "$host/dev/shm"
mount -t tmpfs shm "$host/dev/shm"
# Output goes to a file first: on a terminal wine's console rewrites it with escape sequences.
under_wine() {
    name=$1
    shift
    timeout 400 chroot "$host" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp \
        "$run_under_wine" "$work/wine" "$@" > /output 2>&1
    status=$?
    cat /output
    # wine's own MIDI thread may crash a process that has already ended itself with status 0,
    # the line it prints last (CR LF, like all its output); wine may add a word after it.
    if [ $status -ne 0 ] && tr -d '\r' < /output | grep -qx '@@EXIT 0'; then
        echo "note: $name ended with status 0, then crashed in wine (exit $status)"
        status=0
    fi
    [ $status -eq 0 ] || echo "FAIL: $name (exit $status)"
}

echo "@@WINE $(cut -d' ' -f1 /proc/uptime)"
under_wine winmm_kernel_check "$check_program" "$image" "$bytes"
echo "@@SENT $(cut -d' ' -f1 /proc/uptime)"
under_wine winmm_output_service_test "$backend_test"
echo "@@DONE $(cut -d' ' -f1 /proc/uptime)"
poweroff -f
