# The WinMM backend's steps in the wine test VM, sourced by its /init: the start of the image
# through the backend to the serial MIDI port, then the backend's tests on that port.
# Arguments: CHECK_PROGRAM BACKEND_TEST
under_wine winmm_kernel_check "$1" "$image" "$bytes"
echo "@@SENT $(cut -d' ' -f1 /proc/uptime)"
under_wine winmm_output_service_test "$2"
grep -q '^\[  PASSED  \]' /output || echo "FAIL: the backend's tests did not pass"
grep -q '^\[  SKIPPED \] WinmmPort' /output && echo "FAIL: the port tests were skipped"
