#!/usr/bin/env python3
"""Makes the test world's PKI with openssl: a root CA, a TLS certificate for localhost, a code-signing
certificate in the maker's name issued by that CA, and a self-signed code-signing certificate. Also writes
the .reg file that makes the CA a trusted root inside a Wine prefix (and nowhere else).

usage: make_pki.py OUT_DIR REG_FILE
"""
import hashlib
import pathlib
import struct
import subprocess
import sys

MAKER = "Quillworks"
DAYS = "3650"


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def write(path, text):
    path.write_text(text)


def main():
    out = pathlib.Path(sys.argv[1])
    reg_file = pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    write(out / "ext.cnf", """
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[tls]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost
authorityKeyIdentifier = keyid
[codesign]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
authorityKeyIdentifier = keyid
[selfsign]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
""")
    for name in ("ca", "tls", "sign", "selfsign"):
        openssl("genrsa", "-out", f"{name}.key", "2048", cwd=out)
    openssl("req", "-new", "-x509", "-key", "ca.key", "-sha256", "-days", DAYS, "-subj",
            f"/O={MAKER} Test World/CN={MAKER} Test Root CA", "-extensions", "ca", "-config", "ext.cnf",
            "-out", "ca.pem", cwd=out)
    # req -x509 reads the extension section from -config; give it a minimal [req] as well.
    for name, subject, section in (("tls", "/CN=localhost", "tls"),
                                   ("sign", f"/O={MAKER}/CN={MAKER}", "codesign")):
        openssl("req", "-new", "-key", f"{name}.key", "-subj", subject, "-out", f"{name}.csr", cwd=out)
        openssl("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial",
                "0x5157%04x" % (1 if name == "tls" else 2), "-sha256", "-days", DAYS, "-extfile", "ext.cnf",
                "-extensions", section, "-out", f"{name}.pem", cwd=out)
    openssl("req", "-new", "-x509", "-key", "selfsign.key", "-sha256", "-days", DAYS, "-subj",
            f"/O={MAKER}/CN={MAKER}", "-extensions", "selfsign", "-config", "ext.cnf", "-out", "selfsign.pem",
            cwd=out)
    # The signing chain (leaf then CA) that osslsigncode embeds; the TLS chain the site presents.
    write(out / "sign-chain.pem", (out / "sign.pem").read_text() + (out / "ca.pem").read_text())
    write(out / "tls-chain.pem", (out / "tls.pem").read_text() + (out / "ca.pem").read_text())
    openssl("x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der", cwd=out)

    der = (out / "ca.der").read_bytes()
    thumb = hashlib.sha1(der).hexdigest().upper()
    blob = struct.pack("<III", 32, 1, len(der)) + der
    hex_blob = ",".join("%02x" % b for b in blob)
    lines = ["Windows Registry Editor Version 5.00", ""]
    # Both registry views, so that 32-bit and 64-bit programs of the prefix find the root.
    for root in ("HKEY_LOCAL_MACHINE\\Software\\Microsoft", "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft"):
        lines.append(f"[{root}\\SystemCertificates\\Root\\Certificates\\{thumb}]")
        lines.append(f'"Blob"=hex:{hex_blob}')
        lines.append("")
    reg_file.parent.mkdir(parents=True, exist_ok=True)
    reg_file.write_text("\r\n".join(lines) + "\r\n", encoding="utf-16")
    write(out / "ca.sha1", thumb + "\n")


if __name__ == "__main__":
    main()
