#!/bin/busybox sh
# The test VM's /init: loads the kernel's MIDI stack, turns the second serial port into a MIDI
# interface (its Out is cabled back to its In on the host), runs every check, powers off.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
echo "@@BOOTED $(cut -d' ' -f1 /proc/uptime)"

check() {
    timeout 150 /alsa_kernel_check "$@" || echo "FAIL: alsa_kernel_check $* (exit $?)"
}
serial_driver=/sys/bus/platform/drivers/snd_serial_u16550

for module in snd-seq-dummy snd-virmidi snd-seq-midi; do
    modprobe "$module" || echo "FAIL: modprobe $module"
done
for device in /sys/bus/pnp/drivers/serial/*:*; do
    grep -q 'io 0x2f8' "$device/resources" && echo -n "${device##*/}" > /sys/bus/pnp/drivers/serial/unbind
done
modprobe snd-serial-u16550 port=0x2f8 irq=3 speed=115200 adaptor=4 || echo "FAIL: modprobe snd-serial-u16550"
sleep 1

check list
check rawmidi /image.syx 24576
check fallback /image.syx 24576
check cancel /image.syx
check unplug /image.syx rawmidi
echo -n snd_serial_u16550.0 > "$serial_driver/bind" || echo "FAIL: rebinding the serial MIDI device"
sleep 1
check unplug /image.syx sequencer
echo "@@DONE $(cut -d' ' -f1 /proc/uptime)"
poweroff -f
