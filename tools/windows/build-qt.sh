#!/usr/bin/env bash
# Cross-builds a minimal shared Qt for 64-bit Windows from Debian's own qt6-base source into
# CACHE_DIR/qt. Debian ships no Qt for mingw-w64; its source is fetched in the same version as
# the host's Qt tools, which the cross build needs, or is the source package SOURCE_DSC names
# (a release's corresponding source) of the same Qt release. The result is reused while the
# source, the host's Qt, this script and the toolchain file stay the same. Beside it stay what a
# release needs to keep Qt's licence true: the Debian source package (CACHE_DIR/source), the
# cross tools' versions (CACHE_DIR/toolchain), and configure's summary and options.
# Usage: tools/windows/build-qt.sh CACHE_DIR [SOURCE_DSC]   (JOBS=N limits the parallelism)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(mkdir -p "${1:?usage: $0 CACHE_DIR [SOURCE_DSC]}" && cd "$1" && pwd)
given_dsc=${2:+$(realpath "$2")}
prefix=$build/qt
toolchain=$here/mingw-w64-x86_64.cmake
jobs=${JOBS:-$(nproc)}

"$here/../install-packages.sh" windows-qt

host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
qt_version=$host_version
if [ -n "$given_dsc" ]; then
  qt_version=$(sed -n 's/^Version: //p' "$given_dsc")
  # Qt's cross build runs the host's own Qt tools, which must be of the same Qt release.
  if [ "${qt_version%-*}" != "${host_version%-*}" ]; then
    echo "$given_dsc is qt6-base $qt_version; the host's Qt tools (qt6-base-dev) are $host_version" >&2
    exit 1
  fi
fi
checksums=$(sha256sum "$here/build-qt.sh" "$toolchain" | cut -d' ' -f1 | tr '\n' ' ')
stamp="$qt_version $host_version $checksums"
# Several checkouts may share the cache: one builds, the others wait for it.
exec 9>"$build/lock"
flock 9
if [ "$(cat "$prefix/stamp" 2>/dev/null)" = "$stamp" ]; then
  echo "Qt for Windows: cached in $prefix"
  exit 0
fi

# A private deb-src copy of the machine's sources, so that its own apt set-up stays untouched.
apt_dir=$build/qt-apt
rm -rf "$apt_dir"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  if [ -f "$list" ]; then
    sed -n 's/^deb[[:space:]]/deb-src /p' "$list" >"$apt_dir/sources.list.d/$(basename "$list")"
  fi
done
for sources in /etc/apt/sources.list.d/*.sources; do
  if [ -f "$sources" ]; then
    sed 's/^Types:.*/Types: deb-src/' "$sources" >"$apt_dir/sources.list.d/$(basename "$sources")"
  fi
done
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")

source_dir=$build/source
upstream_version=${qt_version#*:}
upstream_version=${upstream_version%-*}
src=$source_dir/qt6-base-$upstream_version
if [ -n "$given_dsc" ] && [ "$(cat "$source_dir/version" 2>/dev/null)" != "$qt_version" ]; then
  echo "Unpacking qt6-base $qt_version from $(dirname "$given_dsc")"
  # Unpacked beside the old source first: the package may have been given from inside it.
  rm -rf "$source_dir.new"
  mkdir -p "$source_dir.new"
  cp "$(dirname "$given_dsc")"/qt6-base_* "$source_dir.new/"
  (cd "$source_dir.new" && dpkg-source -x "$(basename "$given_dsc")")
  echo "$qt_version" >"$source_dir.new/version"
  rm -rf "$source_dir"
  mv "$source_dir.new" "$source_dir"
elif [ "$(cat "$source_dir/version" 2>/dev/null)" != "$qt_version" ]; then
  echo "Fetching Debian's qt6-base $qt_version source"
  apt-get "${apt_options[@]}" update
  rm -rf "$source_dir"
  mkdir -p "$source_dir"
  (cd "$source_dir" && apt-get "${apt_options[@]}" source "qt6-base=$qt_version")
  echo "$qt_version" >"$source_dir/version"
fi

# Core, Gui, Widgets and Test with the windows platform, vista style, gif and ico plugins.
# Debian's source has no wintab (tablet events); with Direct 2D off, 6.4 still reaches for the
# DirectWrite 3 font database, which mingw-w64 cannot build.
rm -rf "$build/qt-build" "$prefix"
mkdir -p "$build/qt-build"
cd "$build/qt-build"
"$src/configure" -prefix "$prefix" -release -shared -xplatform win32-g++ \
  -qt-host-path /usr -nomake examples -nomake tests \
  -no-opengl -no-dbus -no-icu -no-feature-vulkan -no-feature-sql -no-feature-network \
  -no-feature-concurrent -no-feature-xml -no-feature-printsupport \
  -no-feature-tabletevent -no-feature-directwrite3 \
  -- "-DCMAKE_TOOLCHAIN_FILE=$toolchain" \
  "-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake"
cmake --build . --parallel "$jobs"
cmake --install .
cp config.summary config.opt "$build/"
dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  >"$build/toolchain"
cd "$build"
rm -rf "$build/qt-build"
echo "$stamp" >"$prefix/stamp"
echo "Qt for Windows: built into $prefix"
