#!/usr/bin/env python3
"""Signs the partner library as it is served (signed by the maker, then LZMA alone compressed) and writes the
signature fixtures: a PE file and a package, each signed by the maker, self-signed, tampered after signing
and unsigned. manifest.json lists each fixture with the verdict a trust check must give.

It also writes the runtime package as the site can serve it in place of the genuine one, self-signed, and a
header with that variant's digest: a test build of the installer that expects it gets past the digest check
to the signature check, which must refuse the package.

usage: make_signed_fixtures.py --pki DIR --sponsor quill_sp.dll --msi signed.msi --runtime signed-runtime.msi
                               --out DIR --served-dir DIR --header variant_digests.h
"""
import argparse
import hashlib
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


def tamper(source, target, marker):
    """Changes one byte of signed content: inside `marker`, a text the signed part is known to hold (a PE
    file's code and a package's string pool are hashed; free sectors of a package are not)."""
    data = bytearray(source.read_bytes())
    where = data.find(marker)
    if where < 0:
        raise SystemExit(f"{marker!r} not found in {source}")
    data[where] ^= 0x01
    target.write_bytes(bytes(data))


def main():
    parser = argparse.ArgumentParser()
    for option in ("pki", "sponsor", "msi", "runtime", "out", "served-dir", "header"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    pki, out, served = pathlib.Path(args.pki), pathlib.Path(args.out), pathlib.Path(args.served_dir)
    out.mkdir(parents=True, exist_ok=True)
    served.mkdir(parents=True, exist_ok=True)

    sponsor = out / "quill_sp.dll"
    sign(pki, pathlib.Path(args.sponsor), sponsor, description="Quill partner offers")
    compress(sponsor, served / "quill_sp.dll")

    fixtures = []
    for kind, signed, marker in (("dll", sponsor, b"GetSponsorOffer"),
                                 ("msi", pathlib.Path(args.msi), b"Quill Auto Updater")):
        maker = out / f"maker-signed.{kind}"
        shutil.copy(signed, maker)
        self_signed = out / f"self-signed.{kind}"
        unsigned = out / f"unsigned.{kind}"
        unsigned_copy(maker, unsigned)
        sign(pki, unsigned, self_signed, certs="selfsign.pem", key="selfsign.key")
        tampered = out / f"tampered.{kind}"
        tamper(maker, tampered, marker)
        tampered_entry = {"file": tampered.name, "expect": "bad-signature"}
        if kind == "msi":
            # Wine 8's trust provider checks a package's signature but does not hash the package's
            # content, so a package changed after signing still passes there (osslsigncode and Windows
            # refuse it). The installer's SHA-256 check is what catches such a package under Wine.
            tampered_entry["wine"] = "trusted"
        fixtures += [{"file": maker.name, "expect": "trusted"},
                     {"file": self_signed.name, "expect": "untrusted-chain"},
                     tampered_entry,
                     {"file": unsigned.name, "expect": "bad-signature"}]

    # The partner library in every state the site can serve instead of the genuine one (the document's
    # "sponsor-info" follows it, so the installer gets past the digest to the check that is to fail).
    variants = out / "served"
    variants.mkdir(exist_ok=True)
    for variant in ("maker-signed", "self-signed", "tampered", "unsigned"):
        compress(out / f"{variant}.dll", variants / f"quill_sp-{variant}.dll")
    shutil.copy(sponsor, variants / "quill_sp-not-compressed.dll")

    # The runtime package signed by a certificate the test root never issued, as served: "<name>-self-signed".
    runtime = pathlib.Path(args.runtime)
    unsigned_runtime = out / "unsigned-runtime.msi"
    unsigned_copy(runtime, unsigned_runtime)
    self_signed_runtime = out / "self-signed-runtime.msi"
    sign(pki, unsigned_runtime, self_signed_runtime, certs="selfsign.pem", key="selfsign.key")
    unsigned_runtime.unlink()
    fixtures.append({"file": self_signed_runtime.name, "expect": "untrusted-chain"})
    (out / "manifest.json").write_text(json.dumps(fixtures, indent=2) + "\n")
    served_variant = variants / f"{runtime.stem}-self-signed{runtime.suffix}"
    compress(self_signed_runtime, served_variant)
    write_variant_header(pathlib.Path(args.header), runtime.name, served_variant)


def write_variant_header(header, name, variant):
    digest = hashlib.sha256(variant.read_bytes()).hexdigest()
    text = "\n".join([
        "// Generated by the test world from the variants its site can serve; do not edit.", "#pragma once", "",
        "namespace quill::testworld {",
        f'// SHA-256 of "{name}" as served self-signed ("{variant.name}").',
        f'inline constexpr const char* kChecksumFullSelfSigned = "{digest}";',
        "}  // namespace quill::testworld", ""])
    header.parent.mkdir(parents=True, exist_ok=True)
    # Rewritten only on change, so that what includes it is not rebuilt for nothing.
    if not header.exists() or header.read_text() != text:
        header.write_text(text)


if __name__ == "__main__":
    main()
