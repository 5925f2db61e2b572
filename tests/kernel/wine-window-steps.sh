# The program's steps in the wine test VM, sourced by its /init: a whole update through the
# program's window. Arguments: PROGRAM_DIR
in_host 800 "$kernel_tests/wine-window-update.sh" "$1" "$work" "$run_under_wine" ||
    echo "FAIL: the update through the window (exit $?)"
