# Sourced by the VM tests' host scripts, which set cache, work and cable.
milliseconds() { echo $(($(date +%s%N) / 1000000)); }

# boot_vm CONSOLE_IN QEMU_ARGS...: boots the cached kernel with $work/initramfs.gz under qemu
# (software emulation, at most 15 minutes), its console on the first serial port and the MIDI
# cable on the second. Each console line goes to the caller's console_line and into
# $work/console.log. Leaves status 1 when the guest did not reach its end or reported a
# failure, else 0.
boot_vm() {
    local console_in=$1
    shift
    log=$work/console.log
    rm -f "$log"
    started=$(milliseconds)
    set +e
    timeout 900 qemu-system-x86_64 -machine pc -display none -monitor none -nic none -no-reboot \
        -kernel "$cache/vmlinux" -initrd "$work/initramfs.gz" \
        -append "console=ttyS0 quiet cryptomgr.notests panic=-1" "$@" \
        -serial stdio -serial "pipe:$cable" < "$console_in" 2>&1 |
    while IFS= read -r line; do
        line=${line%$'\r'}
        console_line "$line"
        echo "$line" | tee -a "$log"
    done
    local qemu_status=${PIPESTATUS[0]}
    set -e
    echo "the VM ran $(($(milliseconds) - started)) ms (qemu exit $qemu_status)"
    status=0
    grep -q '^@@DONE' "$log" || { echo "FAIL: the VM ended before its checks did"; status=1; }
    if grep -q '^FAIL' "$log"; then status=1; fi
}
