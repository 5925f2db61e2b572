# Sourced by a VM's /init: this machine's file system, shared in read-only over 9p, at $host
# with its own /proc, /sys, /dev and /dev/shm, and a private /tmp that programs can write. The
# test's own folders ($folders) may lie in the host's /tmp: they come back into the private one
# from a view of the host's kept aside.
host=/host
# The page cache, so that programs can be mapped straight from the share.
share_options=trans=virtio,version=9p2000.L,msize=262144,cache=loose
mkdir -p "$host"
mount -t 9p -o "$share_options,ro" hostroot "$host" || echo "FAIL: mounting the host"
mount -t proc proc "$host/proc"
mount -t sysfs sys "$host/sys"
mount -t devtmpfs dev "$host/dev"
# A booted system links /dev/fd, where bash's process substitution looks.
ln -sf /proc/self/fd "$host/dev/fd"
mkdir -p /host-tmp
mount -o bind "$host/tmp" /host-tmp
mount -t tmpfs tmp "$host/tmp"
for folder in $folders; do
    case $folder in
        /tmp/*) mkdir -p "$host$folder" && mount -o bind "/host-tmp${folder#/tmp}" "$host$folder" ;;
    esac
done
mkdir -p "$host/dev/shm"
mount -t tmpfs shm "$host/dev/shm"
