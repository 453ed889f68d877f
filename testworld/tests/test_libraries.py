#!/usr/bin/env python3
"""The fixture libraries as the installer uses them: the deployment library of an installed runtime
(loaded after its msvcr100.dll, one query per call) and the partner library as downloaded (decoded from the
served file); each answers what the scenario's knobs choose and records what it was asked.
Needs QTW_BUILD, WINEPREFIX."""
import pathlib
import subprocess
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "scenarios"))
from harness import Prefix, World  # noqa: E402

HOME = "C:\\Program Files (x86)\\Quill\\qvm1.8.0_65"
DEPLOY = "HKCU\\Software\\QuillTestWorld\\Deploy"
SPONSOR = "HKCU\\Software\\QuillTestWorld\\Sponsor"


class Libraries(unittest.TestCase):
    def test_deployment_library_answers_and_records(self):
        world = World.from_environment()
        check = str(world.bin / "qtw_libcheck.exe")
        with Prefix.clone(world, "libraries-deploy") as prefix:
            self.assertEqual(prefix.install(world.msi / "qvm1.8.0_65full.msi").exit_code, 0)
            table = [
                # (knobs, query, text, expected output)
                ({}, "userWebQuillStatus", None, "call=1 result=1"),
                ({}, "userPreviousDecisionsExist", None, "call=1 result=0"),
                ({"userWebQuillStatus": 0}, "userWebQuillStatus", None, "call=1 result=0"),
                ({"userPreviousDecisionsExist": 1}, "userPreviousDecisionsExist", None, "call=1 result=1"),
                ({"clearUserPreviousDecisions": 0xFFFFFFFF}, "clearUserPreviousDecisions", None,
                 "call=1 result=-1"),
                ({}, "resetUserPreviousDecisions", None, "call=1 result=1"),
                ({}, "systemConfig", "deployment.expiration.check.enabled false", "call=1 result=1"),
                ({"CallResult": 0}, "systemConfig", "x", "call=0 result=0"),
            ]
            for knobs, query, text, expected in table:
                with self.subTest(query=query, knobs=knobs):
                    prefix.reg_delete(DEPLOY)
                    for name, value in knobs.items():
                        prefix.reg_add(DEPLOY, name, value)
                    args = [check, "deploy", HOME, query] + ([text] if text else [])
                    self.assertEqual(prefix.wine(args).stdout.strip(), expected)
            records = [c for c in prefix.fixture_calls() if c.startswith("deploy ")]
            self.assertEqual(len(records), len(table))
            self.assertIn("deploy RegisterDeployEx query=userPreviousDecisionsExist size=52 fixed=4,2 flags=1 "
                          "period=30 text= slots=1", records)
            self.assertIn("deploy RegisterDeployEx query=systemConfig size=52 fixed=4,2 flags=1 period=0 "
                          "text=deployment.expiration.check.enabled false slots=1", records)

            # Without the runtime's C library beside it, the library is not loaded at all.
            prefix.unix_path(HOME + "\\bin\\msvcr100.dll").unlink()
            missing = prefix.wine([check, "deploy", HOME, "userWebQuillStatus"])
            self.assertTrue(missing.stdout.startswith("load-failed"), missing.stdout)

    def test_partner_library_as_downloaded(self):
        world = World.from_environment()
        check = str(world.bin / "qtw_libcheck.exe")
        with Prefix.clone(world, "libraries-sponsor") as prefix:
            with open(world.served / "quill_sp.dll", "rb") as served:
                decoded = subprocess.run(["xz", "-d", "--format=lzma", "--stdout"], stdin=served,
                                         capture_output=True, check=True).stdout
            prefix.write_file("C:\\partner\\quill_sp.dll", decoded)
            table = [({}, "offer=0 deploy=0"),
                     ({"Offer": 9, "DeployResult": 5}, "offer=9 deploy=5"),
                     ({"Offer": -2}, "offer=-2 deploy=0"),
                     ({"Offer": 4, "OfferedCount": 3}, "offer=4 deploy=0")]
            for knobs, expected in table:
                with self.subTest(knobs=knobs):
                    prefix.reg_delete(SPONSOR)
                    for name, value in knobs.items():
                        prefix.reg_add(SPONSOR, name, value)
                    result = prefix.wine([check, "sponsor", "C:\\partner\\quill_sp.dll", "pref-a", "C:\\Partner"])
                    self.assertEqual(result.stdout.strip(), expected)
            self.assertEqual(prefix.reg_value("HKLM\\Software\\QvmMetrics", "OfferedSPCnt", view=32), 3)
            records = [c for c in prefix.fixture_calls() if c.startswith("sponsor ")]
            self.assertIn("sponsor GetSponsorOffer preference=pref-a answer=9", records)
            self.assertIn("sponsor DeploySponsor offer=9 address=C:\\Partner answer=5", records)


if __name__ == "__main__":
    unittest.main(verbosity=2)
