# Sourced first by every VM's /init: busybox's commands, the kernel's file systems, the settings
# the host left in /vm.env, the modules named in /modules, and the second serial port as a MIDI
# interface (its Out is cabled to the host).
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
. /vm.env
echo "@@BOOTED $(cut -d' ' -f1 /proc/uptime)"

for module in $(cat /modules); do
    modprobe "$module" || echo "FAIL: modprobe $module"
done
# The PNP serial driver holds the port until it lets go.
for device in /sys/bus/pnp/drivers/serial/*:*; do
    grep -q 'io 0x2f8' "$device/resources" && echo -n "${device##*/}" > /sys/bus/pnp/drivers/serial/unbind
done
modprobe snd-serial-u16550 port=0x2f8 irq=3 speed=115200 adaptor=4 || echo "FAIL: modprobe snd-serial-u16550"
