#!/usr/bin/env python3
"""The test root is trusted inside the prefix, and it is that root that makes the site trusted: WinINet
fetches from https://localhost:<port> succeed in a clone, and fail once the root's registry entries are
removed from it. The country lookup's header reaches a program in the prefix too. Needs QTW_BUILD, WINEPREFIX."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "scenarios"))
from harness import Prefix, Site, World  # noqa: E402

ROOTS = ("HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\",
         "HKLM\\Software\\Wow6432Node\\Microsoft\\SystemCertificates\\Root\\Certificates\\")


class CaTrust(unittest.TestCase):
    def test_site_trusted_through_the_test_root_only(self):
        world = World.from_environment()
        thumbprint = (world.pki / "ca.sha1").read_text().strip()
        fetch = str(world.bin / "qtw_fetch.exe")
        with Prefix.clone(world, "ca-trust") as prefix, Site.start(world) as site:
            for root in ROOTS:
                self.assertIsNotNone(prefix.reg_query(root + thumbprint), root)
            trusted = prefix.wine([fetch, site.config_url])
            self.assertEqual(trusted.returncode, 0, trusted.stdout)
            self.assertIn("status=200", trusted.stdout)
            country = prefix.wine([fetch, "--head", "--header", "COUNTRY", site.http + "/country"])
            self.assertIn("header=US", country.stdout)
            posted = prefix.wine([fetch, "--post", "<request>ic</request>", site.https + "/ping"])
            self.assertIn("status=200", posted.stdout)
            self.assertEqual(site.pings()[-1]["body"], "<request>ic</request>")
            self.assertEqual(site.pings()[-1]["headers"]["User-Agent"], "qupdate")

            self.assertEqual(prefix.untrust_root(thumbprint), [], "the test root is still trusted")
            refused = prefix.wine([fetch, site.config_url])
            self.assertEqual(refused.returncode, 1, refused.stdout)
            self.assertRegex(refused.stdout, r"error=120\d\d")


if __name__ == "__main__":
    unittest.main(verbosity=2)
