#!/usr/bin/env bash
# Makes the Windows release from the program folder that `cmake --install` put together:
# adds its licences and notices, signs its executable and DLLs when WINDOWS_SIGNING_KEY names
# a certificate (see tools/windows/sign.sh), and writes into BUILD_DIR/release the installer,
# the portable .zip and the corresponding source of the Qt DLLs. makensis signs the installer
# and the uninstaller inside it as it makes them.
# Usage: tools/windows/package.sh BUILD_DIR QT_CACHE
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR QT_CACHE}" && pwd)
qt_cache=$(cd "${2:?Qt cache}" && pwd)
program=$build/tessaro-updater
release=$build/release

"$root/tools/install-packages.sh" release
version=$(sed -n 's/^FileVersion=//p' "$root/resources/version.ini")
source_archive=tessaro-updater-$version-qt-source.tar
rm -rf "$release"
mkdir -p "$release"

python3 "$root/tools/windows/collect-notices.py" "$qt_cache" "$program" "$version" "$source_archive"
signing_code=
if [ -n "${WINDOWS_SIGNING_KEY:-}" ]; then
  find "$program" -name '*.exe' -o -name '*.dll' | xargs "$root/tools/windows/sign.sh" "$build/signing"
  # The uninstaller is signed before it goes into the installer: signed afterwards, the
  # installer would hand out an unsigned one.
  sign="\"$root/tools/windows/sign.sh\" \"$build/signing\" \"%1\""
  signing_code="!uninstfinalize '$sign'"$'\n'"!finalize '$sign'"
else
  echo "Windows release: not signed (WINDOWS_SIGNING_KEY names no certificate)"
fi

# Debian's source package and the scripts that built the DLLs from it, as the notice says.
tar -cf "$release/$source_archive" --sort=name --owner=0 --group=0 --numeric-owner \
  --transform "s|^|${source_archive%.tar}/|" \
  -C "$qt_cache/source" $(cd "$qt_cache/source" && echo qt6-base_*) \
  -C "$root" tools/windows/build-qt.sh tools/windows/mingw-w64-x86_64.cmake tools/install-packages.sh \
  tools/packages.txt \
  -C "$program" NOTICE.txt

cpack --config "$build/app/CPackConfig.cmake" -B "$release" \
  -D "CPACK_INSTALLED_DIRECTORIES=$program;." -D "CPACK_NSIS_SIGNING_CODE=$signing_code"
rm -rf "$release/_CPack_Packages"
(cd "$release" && ls -l)
