#!/usr/bin/env bash
# Signs copies of the program, a Qt DLL and the installer with a throw-away code-signing
# certificate made here, through the release's own signing script, and verifies each against
# that certificate; the unsigned originals and a signed copy changed afterwards do not verify.
# Leaves the signed installer in OUT_DIR for the install test.
# Usage: signing_test.sh ROOT BUILD_DIR INSTALLER OUT_DIR
set -euo pipefail
root=${1:?usage: $0 ROOT BUILD_DIR INSTALLER OUT_DIR}
build=${2:?build dir}
installer=${3:?installer}
out=${4:?out dir}
fail() {
  echo "signing test: $*" >&2
  exit 1
}
rm -rf "$out"
mkdir -p "$out/key"
key=$out/key

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tessaro updater test signing" \
  -addext extendedKeyUsage=codeSigning -keyout "$key/key.pem" -out "$key/cert.pem" 2>/dev/null
openssl rand -hex 16 >"$key/password"
openssl pkcs12 -export -inkey "$key/key.pem" -in "$key/cert.pem" -out "$key/signing.p12" \
  -passout "file:$key/password"

files=("$build/tessaro-updater/tessaro-updater.exe" "$build/tessaro-updater/Qt6Core.dll" "$installer")
signed=()
for file in "${files[@]}"; do
  cp "$file" "$out/"
  signed+=("$out/$(basename "$file")")
done
WINDOWS_SIGNING_KEY=$key/signing.p12 WINDOWS_SIGNING_PASSWORD_FILE=$key/password \
  "$root/tools/sign-windows.sh" "$build/signing" "${signed[@]}"

osslsigncode=$("$root/tools/fetch-osslsigncode.sh" "$build/signing")
verifies() { "$osslsigncode" verify -CAfile "$key/cert.pem" -in "$1" >"$out/verify.log" 2>&1; }
for i in "${!files[@]}"; do
  verifies "${signed[$i]}" || { cat "$out/verify.log" >&2; fail "${signed[$i]} does not verify"; }
  ! verifies "${files[$i]}" || fail "the unsigned ${files[$i]} verifies"
done
# A byte of the program's code changed after signing breaks the signature.
changed=$out/changed.exe
cp "${signed[0]}" "$changed"
byte=$(od -An -tu1 -j4096 -N1 "$changed")
printf "\\$(printf %03o $((255 - byte)))" | dd of="$changed" bs=1 seek=4096 conv=notrunc status=none
! verifies "$changed" || fail "a signed program changed afterwards still verifies"
rm -rf "$key" "$changed" "${signed[@]:0:2}"
echo "signing test: program, DLL and installer signed and verified"
