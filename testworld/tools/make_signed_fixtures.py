#!/usr/bin/env python3
"""Signs the partner library as it is served (signed by the maker, then LZMA alone compressed) and writes the
signature fixtures: a PE file and a package, each signed by the maker, self-signed, tampered after signing
and unsigned. manifest.json lists each fixture with the verdict a trust check must give.

usage: make_signed_fixtures.py --pki DIR --sponsor quill_sp.dll --msi signed.msi --out DIR --served-dir DIR
"""
import argparse
import json
import pathlib
import shutil
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from make_package import compress, sign  # noqa: E402


def unsigned_copy(source, target):
    target.unlink(missing_ok=True)
    subprocess.run(["osslsigncode", "remove-signature", "-in", str(source), "-out", str(target)], check=True,
                   stdout=subprocess.DEVNULL)


def tamper(source, target):
    data = bytearray(source.read_bytes())
    # Flip a byte well inside the signed content (not in the headers or the signature itself).
    data[len(data) // 3] ^= 0x5A
    target.write_bytes(bytes(data))


def main():
    parser = argparse.ArgumentParser()
    for option in ("pki", "sponsor", "msi", "out", "served-dir"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    pki, out, served = pathlib.Path(args.pki), pathlib.Path(args.out), pathlib.Path(args.served_dir)
    out.mkdir(parents=True, exist_ok=True)
    served.mkdir(parents=True, exist_ok=True)

    sponsor = out / "quill_sp.dll"
    sign(pki, pathlib.Path(args.sponsor), sponsor, description="Quill partner offers")
    compress(sponsor, served / "quill_sp.dll")

    fixtures = []
    for kind, signed in (("dll", sponsor), ("msi", pathlib.Path(args.msi))):
        maker = out / f"maker-signed.{kind}"
        shutil.copy(signed, maker)
        self_signed = out / f"self-signed.{kind}"
        unsigned = out / f"unsigned.{kind}"
        unsigned_copy(maker, unsigned)
        sign(pki, unsigned, self_signed, certs="selfsign.pem", key="selfsign.key")
        tampered = out / f"tampered.{kind}"
        tamper(maker, tampered)
        fixtures += [{"file": maker.name, "expect": "trusted"},
                     {"file": self_signed.name, "expect": "untrusted-chain"},
                     {"file": tampered.name, "expect": "bad-signature"},
                     {"file": unsigned.name, "expect": "bad-signature"}]
    (out / "manifest.json").write_text(json.dumps(fixtures, indent=2) + "\n")


if __name__ == "__main__":
    main()
