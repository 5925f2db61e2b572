# Sourced by the VM tests' host scripts: the steps of an initramfs that both of them take.

# add_modules INITRAMFS CACHE KERNEL_VERSION MODULE...: the modules of the unpacked kernel
# package with everything they depend on, indexed for the guest's modprobe.
add_modules() {
    local initramfs=$1 cache=$2 kernel_version=$3
    shift 3
    local modules=lib/modules/$kernel_version
    mkdir -p "$initramfs/$modules"
    for module in "$@"; do
        /sbin/modprobe -d "$cache/root" -S "$kernel_version" --show-depends "$module"
    done | awk '/^insmod/ { print $2 }' | sort -u | while read -r module; do
        relative=${module#"$cache/root/"}
        mkdir -p "$initramfs/$(dirname "$relative")"
        cp "$module" "$initramfs/$relative"
    done
    cp "$cache/root/$modules"/modules.{order,builtin,builtin.modinfo} "$initramfs/$modules/"
    /sbin/depmod -b "$initramfs" "$kernel_version"
}

# pack_initramfs INITRAMFS OUTPUT
pack_initramfs() {
    (cd "$1" && find . | cpio -o -H newc --quiet | gzip -1) > "$2"
}
