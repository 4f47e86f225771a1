#!/usr/bin/env bash
# A throwaway certificate authority and a code-signing certificate issued
# by it, for the Windows legs' signed builds:
#
#   scripts/make-test-signing-key.sh FOLDER
#
# Writes FOLDER/ca.pem (what osslsigncode verify trusts), FOLDER/signing.p12
# and FOLDER/signing.password (what VELK_SIGN_PKCS12 and
# VELK_SIGN_PASSWORD_FILE name). Keeps them while the certificate is good
# for another day, so that a build signed before still verifies. FOLDER is
# in a build tree: these keys are never committed, and no release is
# signed with them.
set -euo pipefail
(($# == 1)) || { echo "usage: $0 FOLDER" >&2; exit 2; }
folder=$1
mkdir -p "$folder"
cd "$folder"
if [[ -f signing.p12 && -f signing.password && -f ca.pem && -f signing.pem ]] &&
    openssl x509 -checkend 86400 -noout -in signing.pem >/dev/null; then
    exit 0
fi
umask 077
rm -f ca.* signing.*
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=VelkDecompose throwaway test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout ca.key -out ca.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=VelkDecompose test build" \
    -keyout signing.key -out signing.csr 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
    >signing.ext
openssl x509 -req -days 30 -in signing.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -extfile signing.ext -out signing.pem 2>/dev/null
openssl rand -hex 16 >signing.password
openssl pkcs12 -export -inkey signing.key -in signing.pem -certfile ca.pem \
    -passout file:signing.password -out signing.p12
rm -f ca.key ca.srl signing.key signing.csr signing.ext
