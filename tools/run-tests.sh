#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine and runs the test runs named (default: all five):
# normal (the program and every test), tsan (the core under ThreadSanitizer), asan (everything
# but the kernel tests under AddressSanitizer with UBSan), windows-core (the core with its WinMM
# backend cross-built for Windows, under wine) and windows-program (the Windows program with its
# window tests, smoke test, release and a whole update under wine). Each is the CMake workflow
# preset of its name.
# Usage: tools/run-tests.sh [RUN...]   (JOBS=N limits the parallelism; default: every core)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=("$@")
((${#runs[@]})) || runs=(normal tsan asan windows-core windows-program)

# The tests that ctest skipped, with the last line each printed (its reason).
skipped=$(mktemp)
# The wine server of the Windows run under way, stopped on the way out.
stop_wine() { wineserver -k 2>/dev/null && wineserver -w || true; }
wine_prefix=
# Which run failed is the first thing one needs to know; what was skipped, the last.
run=
finish() {
  local status=$?
  [ -z "$wine_prefix" ] || WINEPREFIX=$wine_prefix stop_wine
  if [ -s "$skipped" ]; then
    echo "tools/run-tests.sh: skipped tests:"
    sed 's/^/  /' "$skipped"
  fi
  rm -f "$skipped"
  [ $status -eq 0 ] || echo "tools/run-tests.sh: the ${run:-set-up}${run:+ run} failed (exit $status)" >&2
}
trap finish EXIT

# Each run's package groups and build tree.
groups=()
for name in "${runs[@]}"; do
  case $name in
    normal) groups+=(build kernel pipewire package desktop window-managers dbus format) ;;
    tsan) groups+=(build) ;;
    asan) groups+=(build package desktop window-managers dbus) ;;
    windows-core) groups+=(windows-core kernel) ;;
    windows-program) groups+=(windows-qt windows-program release kernel) ;;
    *)
      echo "tools/run-tests.sh: no run $name (normal, tsan, asan, windows-core, windows-program)" >&2
      exit 2
      ;;
  esac
done
build_dir() {
  case $1 in
    normal) echo "$root/build" ;;
    windows-program) echo "$root/build-windows/app" ;;
    *) echo "$root/build-$1" ;;
  esac
}
# Everything at the start, so that sudo asks once, not in the middle of a run.
"$root/tools/install-packages.sh" $(printf '%s\n' "${groups[@]}" | sort -u)

jobs=${JOBS:-$(nproc)}
export JOBS=$jobs CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}
# Qt for Windows is built once into a cache outside the checkout and reused from then on.
export TESSARO_QT_CACHE=${TESSARO_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaro-updater/qt-windows}

# run_workflow RUN [COMMAND...]: the workflow preset RUN, through COMMAND if one is given.
run_workflow() {
  local build status=0 name
  build=$(build_dir "$1")
  mkdir -p "$build"
  "${@:2}" cmake --workflow --preset "$1" | tee "$build/ctest.out" || status=$?
  for name in $(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$build/ctest.out"); do
    printf '%s in %s: %s\n' "$name" "$1" "$(awk -v name="$name" '
      $0 ~ "^[0-9]+/[0-9]+ Testing: " name "$" { inside = 1 }
      inside && /^<end of output>$/ { print previous; exit }
      inside { previous = $0 }' "$build/Testing/Temporary/LastTest.log")" >>"$skipped"
  done
  return $status
}

for run in "${runs[@]}"; do
  case $run in
    windows-core)
      wine_prefix=$(build_dir windows-core)/wine
      run_workflow windows-core
      ;;
    windows-program)
      "$root/tools/windows/build-qt.sh" "$TESSARO_QT_CACHE"
      # The build's own wine prefix. Its server and desktop must start on the virtual display, or
      # the tests' windows misbehave: a server left from before goes first, and the build, whose
      # tools run under wine, runs on that display too.
      wine_prefix=$(build_dir windows-program)/wine
      WINEPREFIX=$wine_prefix stop_wine
      WINEPREFIX=$wine_prefix run_workflow windows-program xvfb-run --auto-servernum \
        --server-args='-screen 0 1024x768x24 -nolisten tcp' bash -c '
        "$1/tools/windows/run-under-wine.sh" "$WINEPREFIX" cmd /c exit 0
        # The fonts that come with wine, Tahoma among them; without them the dialog font is a serif.
        ln -sf /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
        exec "${@:2}"' windows-program "$root"
      ;;
    *) run_workflow "$run" ;;
  esac
  # A Windows run's wine server and its services end with the run.
  [ -z "$wine_prefix" ] || WINEPREFIX=$wine_prefix stop_wine
  wine_prefix=
done
