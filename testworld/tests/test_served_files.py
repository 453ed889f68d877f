#!/usr/bin/env python3
"""What the site serves is what the build made: every served file decodes (LZMA alone) to its signed package
or library byte for byte, and the digests handed to the product are those of the served bytes.
Needs QTW_BUILD."""
import hashlib
import json
import os
import pathlib
import re
import subprocess
import unittest

ROOT = pathlib.Path(os.environ["QTW_BUILD"])


def decode(path):
    with open(path, "rb") as data:
        return subprocess.run(["xz", "-d", "--format=lzma", "--stdout"], stdin=data, capture_output=True,
                              check=True).stdout


class ServedFiles(unittest.TestCase):
    def test_every_served_file_decodes_to_its_signed_original(self):
        served = sorted((ROOT / "served").iterdir())
        self.assertGreaterEqual(len(served), 4)
        for path in served:
            with self.subTest(file=path.name):
                original = ROOT / ("signatures" if path.name == "quill_sp.dll" else "msi") / path.name
                self.assertEqual(path.read_bytes()[:1], b"\x5d")  # lc/lp/pb properties of the alone header
                self.assertEqual(decode(path), original.read_bytes())

    def test_a_corrupted_stream_does_not_decode(self):
        data = bytearray((ROOT / "served" / "au.msi").read_bytes())
        data[len(data) // 2] ^= 0xFF
        broken = subprocess.run(["xz", "-d", "--format=lzma", "--stdout"], input=bytes(data), capture_output=True)
        self.assertNotEqual(broken.returncode, 0)

    def test_digests_are_those_of_the_served_bytes(self):
        digests = json.loads((ROOT / "digests.json").read_text())
        self.assertEqual(set(digests), {p.name for p in (ROOT / "served").iterdir()})
        for name, digest in digests.items():
            self.assertEqual(hashlib.sha256((ROOT / "served" / name).read_bytes()).hexdigest(), digest)
        header = (ROOT / "include" / "quill" / "testworld" / "digests.h").read_text()
        constants = dict(re.findall(r'(kChecksum\w+) = "([0-9a-f]{64})"', header))
        self.assertEqual(constants, {"kChecksumFull": digests["qvm1.8.0_65full.msi"],
                                     "kChecksumPatch": digests["qvm1.8.0_65patch.msi"],
                                     "kChecksumAu": digests["au.msi"],
                                     "kChecksumSponsor": digests["quill_sp.dll"]})

    def test_packages_carry_the_makers_signature(self):
        ca = str(ROOT / "pki" / "ca.pem")
        for path in sorted((ROOT / "msi").iterdir()) + [ROOT / "signatures" / "quill_sp.dll"]:
            with self.subTest(file=path.name):
                check = subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in", str(path)],
                                       capture_output=True, text=True)
                self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
                self.assertIn("Subject: /O=Quillworks/CN=Quillworks", check.stdout)

    def test_test_root_is_not_trusted_by_the_host(self):
        bundle = pathlib.Path("/etc/ssl/certs/ca-certificates.crt")
        tls = str(ROOT / "pki" / "tls.pem")
        against_host = subprocess.run(["openssl", "verify", "-CAfile", str(bundle), tls], capture_output=True)
        self.assertNotEqual(against_host.returncode, 0)
        against_ours = subprocess.run(["openssl", "verify", "-CAfile", str(ROOT / "pki" / "ca.pem"), tls],
                                      capture_output=True)
        self.assertEqual(against_ours.returncode, 0)
        ca_pem = (ROOT / "pki" / "ca.pem").read_text().strip()
        self.assertNotIn(ca_pem.splitlines()[1], bundle.read_text())


if __name__ == "__main__":
    unittest.main(verbosity=2)
