#!/usr/bin/env python3
"""Publisher signatures as a program inside the prefix sees them (qtw_trustcheck: WinVerifyTrust, then the
signer's chain to a trusted root and the Authenticode policy): the maker's packages and library pass; a
self-signed, a tampered and an unsigned copy fail, each for its own reason. Where this Wine is known to
answer otherwise (a fixture's "wine" verdict), the test holds it to that answer and checks with osslsigncode
that the file really is bad. Needs QTW_BUILD, WINEPREFIX."""
import json
import pathlib
import subprocess
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "scenarios"))
from harness import Prefix, World, windows_path  # noqa: E402


class Signatures(unittest.TestCase):
    def test_verdicts(self):
        world = World.from_environment()
        fixtures = json.loads((world.root / "signatures" / "manifest.json").read_text())
        cases = [(world.root / "signatures" / f["file"], f.get("wine", f["expect"])) for f in fixtures]
        cases += [(path, "trusted") for path in sorted(world.msi.iterdir())]
        for fixture in fixtures:
            if "wine" in fixture:
                host = subprocess.run(["osslsigncode", "verify", "-CAfile", str(world.pki / "ca.pem"), "-in",
                                       str(world.root / "signatures" / fixture["file"])], capture_output=True,
                                      text=True)
                self.assertNotEqual(host.returncode, 0, fixture["file"])
                self.assertIn("MISMATCH", host.stdout)
        with Prefix.clone(world, "signatures") as prefix:
            for path, expected in cases:
                with self.subTest(file=path.name):
                    result = prefix.wine([str(world.bin / "qtw_trustcheck.exe"), windows_path(path)])
                    self.assertIn(f"result={expected}", result.stdout)
                    self.assertEqual(result.returncode, {"trusted": 0, "bad-signature": 1,
                                                         "untrusted-chain": 2}[expected], result.stdout)
                    if expected == "trusted":
                        self.assertIn("subject=Quillworks issuer=Quillworks Test Root CA", result.stdout)
                    if path.name.startswith("unsigned"):
                        self.assertIn("legacy=0x800b0100", result.stdout)  # TRUST_E_NOSIGNATURE
                    if path.name == "tampered.dll":
                        self.assertIn("legacy=0x80096010", result.stdout)  # TRUST_E_BAD_DIGEST


if __name__ == "__main__":
    unittest.main(verbosity=2)
