#!/usr/bin/env bash
# Fetches the test VM's kernel and busybox as Debian packages into CACHE and unpacks them there.
# Nothing is installed: a kernel package installed on this machine would change how it boots.
# Leaves CACHE/root (the unpacked files with their module index), CACHE/vmlinux (the kernel's
# uncompressed image, which qemu boots through PVH, skipping the decompressor),
# CACHE/kernel-version and, written last, CACHE/complete.
# Usage: fetch-guest.sh CACHE
set -euo pipefail
cache=$1
mkdir -p "$cache"
cd "$cache"
[ -e complete ] && exit 0
# Whatever an interrupted run left behind is made again from the start.
rm -rf root ./*.deb vmlinux vmlinux.part kernel-version

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
apt-cache show linux-image-amd64 >/dev/null 2>&1 || "${as_root[@]}" apt-get update
kernel_package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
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
# Debian keeps the module tools outside an ordinary user's PATH.
/sbin/depmod -b root "$(cat kernel-version)"
touch complete
