#!/usr/bin/env bash
# Fetches the test VM's kernel and busybox as Debian packages into CACHE and unpacks them there.
# Nothing is installed: a kernel package installed on this machine would change how it boots.
# Leaves CACHE/root (the unpacked files), CACHE/vmlinux (the kernel's uncompressed image, which
# qemu boots through PVH, skipping the decompressor) and CACHE/kernel-version.
# Usage: fetch-guest.sh CACHE
set -euo pipefail
cache=$1
mkdir -p "$cache"
cd "$cache"
[ -s vmlinux ] && [ -s kernel-version ] && exit 0

apt-cache show linux-image-amd64 >/dev/null 2>&1 || apt-get update
kernel_package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
rm -rf root ./*.deb
# The download runs as the invoking user: the cache is not readable by apt's sandbox user.
apt-get download -o APT::Sandbox::User="$(id -un)" "$kernel_package" busybox-static
for deb in ./*.deb; do dpkg-deb -x "$deb" root; done

vmlinuz=$(echo root/boot/vmlinuz-*)
# The compressed kernel is an XZ stream inside the boot image.
offset=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$vmlinuz" | head -1 | cut -d: -f1)
tail -c +$((offset + 1)) "$vmlinuz" | xz -dc > vmlinux.part 2>/dev/null || true
[ -s vmlinux.part ] || { echo "could not unpack $vmlinuz" >&2; exit 1; }
mv vmlinux.part vmlinux
echo "${vmlinuz##*/vmlinuz-}" > kernel-version
depmod -b root "$(cat kernel-version)"
