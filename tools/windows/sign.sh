#!/usr/bin/env bash
# Signs Windows executables, DLLs and installers in place with Authenticode (SHA-256), with
# the key and certificate of the PKCS#12 file WINDOWS_SIGNING_KEY; its password, if any, is
# the first line of WINDOWS_SIGNING_PASSWORD_FILE. With WINDOWS_SIGNING_TIMESTAMP_URL, an
# RFC 3161 timestamp server's, each signature is timestamped, so that it stays valid after the
# certificate expires. osslsigncode is fetched into TOOL_DIR.
# Usage: tools/windows/sign.sh TOOL_DIR FILE...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool_dir=${1:?usage: $0 TOOL_DIR FILE...}
shift
key=${WINDOWS_SIGNING_KEY:?the PKCS#12 file to sign with}
osslsigncode=$("$here/fetch-osslsigncode.sh" "$tool_dir")
password=()
[ -z "${WINDOWS_SIGNING_PASSWORD_FILE:-}" ] || password=(-readpass "$WINDOWS_SIGNING_PASSWORD_FILE")
timestamp=()
[ -z "${WINDOWS_SIGNING_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$WINDOWS_SIGNING_TIMESTAMP_URL")
for file in "$@"; do
  "$osslsigncode" sign -pkcs12 "$key" "${password[@]}" "${timestamp[@]}" -h sha256 \
    -n "Tessaro updater" -in "$file" -out "$file.signed" >/dev/null
  mv "$file.signed" "$file"
done
