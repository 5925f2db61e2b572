#!/usr/bin/env bash
# Makes the release again with a throw-away code-signing certificate made here and a local
# timestamp server, through the release's own script, from a copy of the program folder, and
# verifies the program, every DLL and the installer against that certificate, each with its
# timestamp; the unsigned originals and a signed file changed afterwards do not verify. Leaves
# the signed installer, the signed program folder in it and the certificate in OUT_DIR for the
# install test, which checks the uninstaller that the installer writes.
# Usage: signing_test.sh ROOT BUILD_DIR QT_CACHE OUT_DIR
set -euo pipefail
root=${1:?usage: $0 ROOT BUILD_DIR QT_CACHE OUT_DIR}
build=${2:?build dir}
qt_cache=${3:?Qt cache}
out=${4:?out dir}
fail() {
  echo "signing test: $*" >&2
  exit 1
}
server_pid=
trap '[ -z "$server_pid" ] || kill "$server_pid"' EXIT
rm -rf "$out"
mkdir -p "$out/key" "$out/build"
key=$out/key

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tessaro updater test signing" \
  -addext extendedKeyUsage=codeSigning -keyout "$key/key.pem" -out "$key/cert.pem" 2>/dev/null
openssl rand -hex 16 >"$key/password"
openssl pkcs12 -export -inkey "$key/key.pem" -in "$key/cert.pem" -out "$key/signing.p12" \
  -passout "file:$key/password"

# The timestamp server's own key, and the server on a free port of this machine.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tessaro updater test timestamps" \
  -addext extendedKeyUsage=critical,timeStamping -keyout "$key/tsa-key.pem" \
  -out "$key/tsa-cert.pem" 2>/dev/null
echo 01 >"$key/tsa-serial"
cat >"$key/tsa.cnf" <<EOF
[tsa]
default_tsa = test
[test]
serial = $key/tsa-serial
default_policy = 1.2.3.4.1
digests = sha256
signer_digest = sha256
accuracy = secs:1
EOF
coproc server { exec python3 "$root/tests/windows_release/timestamp_server.py" "$key" 2>"$out/server.log"; }
server_pid=$server_PID
read -r -t 10 port <&"${server[0]}" || fail "the timestamp server did not start"

# A build folder of its own: the same CPack set-up and signing tool, a copy of the program.
signed_build=$out/build
ln -s "$build/app" "$signed_build/app"
mkdir -p "$build/signing"
ln -s "$build/signing" "$signed_build/signing"
cp -r "$build/tessaro-updater" "$signed_build/"
WINDOWS_SIGNING_KEY=$key/signing.p12 WINDOWS_SIGNING_PASSWORD_FILE=$key/password \
  WINDOWS_SIGNING_TIMESTAMP_URL=http://127.0.0.1:$port \
  "$root/tools/windows/package.sh" "$signed_build" "$qt_cache" >"$out/package.log" 2>&1 ||
  { cat "$out/package.log" >&2; fail "the signed release was not made"; }

osslsigncode=$("$root/tools/windows/fetch-osslsigncode.sh" "$build/signing")
verifies() {
  "$osslsigncode" verify -CAfile "$key/cert.pem" -TSA-CAfile "$key/tsa-cert.pem" -in "$1" \
    >"$out/verify.log" 2>&1 && grep -q 'Timestamp Server Signature verification: ok' "$out/verify.log"
}
installer=$(echo "$signed_build"/release/tessaro-updater-*.exe)
mapfile -t signed < <(cd "$signed_build/tessaro-updater" && find . -name '*.exe' -o -name '*.dll' | sort)
((${#signed[@]} >= 4)) || fail "only ${#signed[@]} executables and DLLs in the folder"
for file in "${signed[@]}"; do
  verifies "$signed_build/tessaro-updater/$file" ||
    { cat "$out/verify.log" >&2; fail "$file does not verify"; }
  ! verifies "$build/tessaro-updater/$file" || fail "the unsigned $file verifies"
done
verifies "$installer" || { cat "$out/verify.log" >&2; fail "the installer does not verify"; }
! verifies "$(echo "$build"/release/tessaro-updater-*.exe)" || fail "the unsigned installer verifies"
# A byte of the program's code changed after signing breaks the signature.
changed=$out/changed.exe
cp "$signed_build/tessaro-updater/tessaro-updater.exe" "$changed"
byte=$(od -An -tu1 -j4096 -N1 "$changed")
printf "\\$(printf %03o $((255 - byte)))" | dd of="$changed" bs=1 seek=4096 conv=notrunc status=none
! verifies "$changed" || fail "a signed program changed afterwards still verifies"
mv "$installer" "$signed_build/tessaro-updater" "$out/"
rm -rf "$signed_build" "$changed" "$key/key.pem" "$key/signing.p12" "$key/password" "$key"/tsa*
echo "signing test: ${#signed[@]} executables and DLLs and the installer signed, timestamped and verified"
