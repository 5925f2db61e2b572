# Sourced by the VMs' /init: turns the second serial port into a MIDI interface (its Out is
# cabled back to its In on the host). The PNP serial driver holds the port until it lets go.
for device in /sys/bus/pnp/drivers/serial/*:*; do
    grep -q 'io 0x2f8' "$device/resources" && echo -n "${device##*/}" > /sys/bus/pnp/drivers/serial/unbind
done
modprobe snd-serial-u16550 port=0x2f8 irq=3 speed=115200 adaptor=4 || echo "FAIL: modprobe snd-serial-u16550"
