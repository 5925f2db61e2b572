#!/bin/busybox sh
# The test VM's /init: loads the kernel's MIDI stack, turns the second serial port into a MIDI
# interface (its Out is cabled back to its In on the host) and runs its checks, then plugs a USB
# MIDI gadget into the kernel's software USB controller and runs them there; powers off.
. /guest-start.sh

# Each check prints PASS once it has passed; the host expects as many as the guest says it ran.
checks=0
check() {
    checks=$((checks + 1))
    echo "@@CHECK $* at $(cut -d' ' -f1 /proc/uptime)"
    timeout 300 /alsa_kernel_check "$@" || echo "FAIL: alsa_kernel_check $* (exit $?)"
}
serial_driver=/sys/bus/platform/drivers/snd_serial_u16550
gadget=/sys/kernel/config/usb_gadget/tessaro
sleep 1

check serial list
check serial rawmidi /image.syx 24576
check serial fallback /image.syx 24576
check serial cancel /image.syx
check serial unplug /image.syx rawmidi
echo -n snd_serial_u16550.0 > "$serial_driver/bind" || echo "FAIL: rebinding the serial MIDI device"
sleep 1
check serial unplug /image.syx sequencer

# The USB MIDI device: one MIDI function; the gadget's own end is ALSA card "Gadget".
mount -t configfs configfs /sys/kernel/config
mkdir -p "$gadget/strings/0x409" "$gadget/functions/midi.usb0" "$gadget/configs/c.1"
echo 0x1d6b > "$gadget/idVendor"
echo 0x0104 > "$gadget/idProduct"
echo Brenwick > "$gadget/strings/0x409/manufacturer"
echo "Tessaro USB" > "$gadget/strings/0x409/product"
echo Gadget > "$gadget/functions/midi.usb0/id"
ln -s "$gadget/functions/midi.usb0" "$gadget/configs/c.1/"

# Plugs the device in and waits for the host's card. The gadget end's sequencer port is not
# something a user would have, so it is taken away again.
plug_usb() {
    echo dummy_udc.0 > "$gadget/UDC" || echo "FAIL: plugging in the USB MIDI gadget"
    gadget_card=$(readlink /proc/asound/Gadget)
    echo -n "seq-midi-${gadget_card#card}-0" > /sys/bus/snd_seq/drivers/snd_seq_midi/unbind ||
        echo "FAIL: leaving the gadget's own port out of the sequencer"
    waited=0
    until grep -q '"Tessaro USB"' /proc/asound/seq/clients || [ $waited -ge 100 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    echo "the USB MIDI device came up after $waited tenths of a second"
}
plug_usb
check usb list
check usb rawmidi /image.syx 0
check usb fallback /image.syx 98304
check usb unplug /image.syx rawmidi
plug_usb
check usb unplug /image.syx sequencer
# Unplugged around the last chunk: moments after the driver took the chunk before it, first
# across the span in which the last one is written and taken (where it got lost unseen), then
# later, once it has been confirmed.
for path in rawmidi sequencer; do
    for delay in 13800 14300 14800 15300 15800 16300 20000 30000 40000 50000; do
        plug_usb
        check usb unplug-last /image.syx 2048 $path $delay
    done
done
plug_usb
check usb two-programs /image.syx 24576
echo "@@DONE $checks checks at $(cut -d' ' -f1 /proc/uptime)"
poweroff -f
