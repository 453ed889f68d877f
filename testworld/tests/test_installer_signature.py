#!/usr/bin/env python3
"""The installer the test world builds is signed by the build with the test PKI's code-signing certificate,
and that signature is what a machine would check:
- osslsigncode verifies it against the test root: SHA-256, the maker as signer, the publisher's name and
  the product site in the description, the commit's time as the signing time;
- under Wine, in a prefix that trusts the test root, WinVerifyTrust answers success for the executable and
  the signer's chain ends at a trusted root (qtw_trustcheck, which decides as the installer does);
- a copy with one byte of its code changed fails WinVerifyTrust itself (TRUST_E_BAD_DIGEST);
- once the root is no longer trusted the chain check refuses it. This Wine's WinVerifyTrust checks only
  the signature's integrity, so here the refusal comes from the chain check that follows it (as the
  installer's own check does), not from WinVerifyTrust's answer.
usage: test_installer_signature.py EXE SOURCE_DATE PRODUCT_SITE. Needs QTW_BUILD, WINEPREFIX."""
import datetime
import pathlib
import subprocess
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "scenarios"))
from harness import Prefix, World, windows_path  # noqa: E402

EXE, SOURCE_DATE, PRODUCT_SITE = pathlib.Path(sys.argv[1]), int(sys.argv[2]), sys.argv[3]


def osslsigncode_verify(path, ca):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", str(ca), "-in", str(path)], capture_output=True,
                          text=True)


class InstallerSignature(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = World.from_environment()
        cls.work = cls.world.root / "installer-signature"
        cls.work.mkdir(exist_ok=True)
        # One byte of the code changed; far from the headers and from the signature at the file's end.
        data = bytearray(EXE.read_bytes())
        data[len(data) // 3] ^= 0x01
        cls.changed = cls.work / "QuillOnlineSetup-changed.exe"
        cls.changed.write_bytes(bytes(data))

    def test_osslsigncode_verifies_against_the_test_root(self):
        result = osslsigncode_verify(EXE, self.world.pki / "ca.pem")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("Signature verification: ok", result.stdout)
        self.assertRegex(result.stdout, r"Signer #0:\s*\n\s*Subject: /O=Quillworks/CN=Quillworks\n")
        self.assertIn("Message digest algorithm  : SHA256", result.stdout)
        self.assertIn("Text description: Quillworks", result.stdout)
        self.assertIn(f"URL description: {PRODUCT_SITE}", result.stdout)
        signed_at = datetime.datetime.fromtimestamp(SOURCE_DATE, datetime.timezone.utc)
        self.assertIn(f"Signing time: {signed_at:%b} {signed_at.day:2d} {signed_at:%H:%M:%S %Y} GMT", result.stdout)

    def test_osslsigncode_refuses_a_changed_byte_and_another_root(self):
        changed = osslsigncode_verify(self.changed, self.world.pki / "ca.pem")
        self.assertNotEqual(changed.returncode, 0)
        self.assertIn("MISMATCH", changed.stdout)
        other_root = osslsigncode_verify(EXE, self.world.pki / "selfsign.pem")
        self.assertNotEqual(other_root.returncode, 0)
        self.assertIn("Signature verification: failed", other_root.stdout)

    def test_win_verify_trust_in_the_prefix(self):
        check = str(self.world.bin / "qtw_trustcheck.exe")
        thumbprint = (self.world.pki / "ca.sha1").read_text().strip()
        with Prefix.clone(self.world, "installer-signature") as prefix:
            trusted = prefix.wine([check, windows_path(EXE)])
            self.assertEqual(trusted.returncode, 0, trusted.stdout)
            self.assertIn("legacy=0x00000000 verify=0x00000000 chain=0x00000000 policy=0x00000000", trusted.stdout)
            self.assertIn("subject=Quillworks issuer=Quillworks Test Root CA result=trusted", trusted.stdout)

            changed = prefix.wine([check, windows_path(self.changed)])
            self.assertEqual(changed.returncode, 1, changed.stdout)
            self.assertIn("verify=0x80096010", changed.stdout)  # TRUST_E_BAD_DIGEST
            self.assertIn("result=bad-signature", changed.stdout)

            self.assertEqual(prefix.untrust_root(thumbprint), [], "the test root is still trusted")
            untrusted = prefix.wine([check, windows_path(EXE)])
            self.assertEqual(untrusted.returncode, 2, untrusted.stdout)
            self.assertNotIn("chain=0x00000000", untrusted.stdout)
            self.assertIn("result=untrusted-chain", untrusted.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
