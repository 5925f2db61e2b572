# Sourced by the VM tests' host scripts, which set here and work: the guest's kernel and its
# initramfs.

# start_initramfs INIT: fetches the guest into $cache and starts a fresh $initramfs with busybox,
# the guest's start and INIT (a script beside this one) as /init. The caller adds its own files
# and its settings (vm.env).
start_initramfs() {
    cache=$work/cache
    "$here/fetch-guest.sh" "$cache"
    initramfs=$work/initramfs
    rm -rf "$initramfs"
    mkdir -p "$initramfs"/{bin,proc,sys,dev}
    cp "$cache/root/bin/busybox" "$initramfs/bin/"
    cp "$here/guest-start.sh" "$initramfs/"
    cp "$here/$1" "$initramfs/init"
    : > "$initramfs/vm.env"
}

# finish_initramfs MODULE...: the MODULEs, which the guest loads at its start, and the serial
# MIDI driver, with everything they depend on, indexed for the guest's modprobe; then packs
# $initramfs into $work/initramfs.gz.
finish_initramfs() {
    local kernel_version modules
    kernel_version=$(cat "$cache/kernel-version")
    modules=lib/modules/$kernel_version
    echo "$@" > "$initramfs/modules"
    mkdir -p "$initramfs/$modules"
    for module in "$@" snd-serial-u16550; do
        /sbin/modprobe -d "$cache/root" -S "$kernel_version" --show-depends "$module"
    done | awk '/^insmod/ { print $2 }' | sort -u | while read -r module; do
        relative=${module#"$cache/root/"}
        mkdir -p "$initramfs/$(dirname "$relative")"
        cp "$module" "$initramfs/$relative"
    done
    cp "$cache/root/$modules"/modules.{order,builtin,builtin.modinfo} "$initramfs/$modules/"
    /sbin/depmod -b "$initramfs" "$kernel_version"
    (cd "$initramfs" && find . | cpio -o -H newc --quiet | gzip -1) > "$work/initramfs.gz"
}
