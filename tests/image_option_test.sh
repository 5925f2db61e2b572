#!/usr/bin/env bash
# The UPDATER_IMAGE option: builds the shipped resource set with an image whose path holds the
# characters that shells and XML treat specially and checks that the image's bytes made it into
# the resource object; then that the build refuses an image too large to send, a missing one,
# one that is no regular file, and a path that CMake cannot carry.
# Usage: image_option_test.sh CMAKE GENERATOR CXX_COMPILER SOURCE_DIR WORK_DIR
set -euo pipefail
cmake=$1
generator=$2
compiler=$3
source=$4
work=$5

rm -rf "$work"
folder="$work/fw & (1) Bob's \$HOME \"q\" #x <y> %z%"
mkdir -p "$folder"
marker=image-path-test-marker
image="$folder/a&b fw(1) Bob's fw\$HOME.syx"
printf '\xF0%s\xF7' "$marker" > "$image"

build="$work/build"
configure() {
    "$cmake" -S "$source" -B "$build" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
        -DBUILD_TESTING=OFF -DUPDATER_IMAGE="$1" > "$work/configure.log" 2>&1
}
build_resources() {
    "$cmake" --build "$build" --target updater_resources_shipped_object > "$work/build.log" 2>&1
}
fail() {
    echo "FAIL: $1"
    cat "$work/configure.log" "$work/build.log" 2>/dev/null | tail -30
    exit 1
}

configure "$image" || fail "configure with the image at: $image"
build_resources || fail "build with the image at: $image"
grep -q "$marker" "$build/resources/updater_resources_shipped.o" ||
    fail "the image's bytes are not in the resource object"

large="$folder/too large.syx"
truncate -s 42949673 "$large"
configure "$large" || fail "configure with the large image"
build_resources && fail "an image of 42949673 bytes was built in"
grep -q "holds 42949673 bytes; the updater sends at most 42949672" "$work/build.log" ||
    fail "no word of the size limit"
rm -f "$large"

configure "$folder/missing.syx" && fail "a missing image was accepted"
grep -q "UPDATER_IMAGE names no file" "$work/configure.log" || fail "no word of the missing image"

# Anything but a regular file: a FIFO would hang the build, /dev/zero never ends.
mkfifo "$folder/fifo.syx"
for special in "$folder/fifo.syx" /dev/zero; do
    configure "$special" && fail "$special was accepted as the image"
    grep -q "UPDATER_IMAGE names no regular file" "$work/configure.log" ||
        fail "no word of $special not being a regular file"
done

touch "$folder/semi;colon.syx"
configure "$folder/semi;colon.syx" && fail "a path with ';' was accepted"
grep -q "UPDATER_IMAGE has a ';'" "$work/configure.log" || fail "no word of the ';' in the path"

echo "PASS"
