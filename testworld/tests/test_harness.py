#!/usr/bin/env python3
"""The scenario harness end to end: seeding (a package installed before, registry values, files), a run whose
full 32-bit exit code comes back (a negative one included), and what is collected afterwards (pings, the
fixtures' call records, registry values, files, installed products, the installer's log).
Needs QTW_BUILD, WINEPREFIX."""
import pathlib
import sys
import unittest
from unittest import mock

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "scenarios"))
from harness import HarnessError, Prefix, World, run_scenario  # noqa: E402

FULL = "{5E81B3C7-2A6D-4F19-9C02-6B32180065F0}"


class Harness(unittest.TestCase):
    def setUp(self):
        self.world = World.from_environment()

    def test_seeded_run_with_a_ping(self):
        result = run_scenario(self.world, {
            "name": "harness-ping",
            "install_before": [self.world.msi / "qvm1.8.0_65full.msi"],
            "registry": [("HKLM\\SOFTWARE\\Quillworks", "InstallerXmlURL", "{config_url}", None, 32)],
            "files": {"C:\\ProgramData\\Corvane\\Quill\\quill.settings.cfg": "install.auto.update=false\n",
                      "%TEMP%\\qusched.log": "[seeded record]\n"},
            "command": ["{bin}\\qtw_fetch.exe", "--post", "<request>harness</request>", "{https}/ping"],
            "read_registry": [("HKLM\\SOFTWARE\\Quillworks", 32)],
            "read_files": ["C:\\ProgramData\\Corvane\\Quill\\quill.settings.cfg", "C:\\missing.txt"],
        })
        self.assertEqual(result.run.exit_code, 0, result.run.stdout)
        self.assertEqual([p["body"] for p in result.pings], ["<request>harness</request>"])
        self.assertEqual(result.pings[0]["headers"]["User-Agent"], "qupdate")
        values = result.registry[("HKLM\\SOFTWARE\\Quillworks", 32)]
        self.assertRegex(values["InstallerXmlURL"], r"^https://localhost:\d+/qvm/installer-config.xml$")
        self.assertEqual(result.files["C:\\ProgramData\\Corvane\\Quill\\quill.settings.cfg"],
                         b"install.auto.update=false\n")
        self.assertIsNone(result.files["C:\\missing.txt"])
        self.assertIn(FULL, [p["ProductCode"] for p in result.products])
        self.assertIn("package result=success", result.calls)
        self.assertEqual(result.log, "[seeded record]\n")

    def test_full_exit_code_and_recorded_arguments(self):
        result = run_scenario(self.world, {
            "name": "harness-exit-code",
            "registry": [("HKCU\\Software\\QuillTestWorld\\Programs", "iexplore", -2, "REG_DWORD")],
            "command": ["{bin}\\iexplore.exe", "-nohome", "https://localhost/verify page"],
            "faults": {"/probe": {"status": 500}},
        })
        self.assertEqual(result.run.exit_code, -2)
        self.assertEqual(result.pings, [])
        self.assertEqual(result.products, [])
        started = [c for c in result.calls if c.startswith("program iexplore")]
        self.assertEqual(len(started), 1)
        self.assertTrue(started[0].endswith('-nohome "https://localhost/verify page"'), started[0])

    def test_failed_start_ends_the_display_and_removes_the_copy(self):
        # The server fails to start after the display is up: the display must not outlive the clone.
        displays = []
        real_start_display = Prefix.start_display

        def start_display(prefix):
            displays.append(real_start_display(prefix))
            return displays[-1]

        with mock.patch.object(Prefix, "start_display", start_display), \
                mock.patch.object(Prefix, "start_server", side_effect=HarnessError("no server")):
            with self.assertRaises(HarnessError):
                with Prefix.clone(self.world, "harness-failed-start", display=True):
                    self.fail("the clone yielded although its server did not start")
        self.assertEqual(len(displays), 1)
        self.assertIsNotNone(displays[0].poll(), "Xvfb still runs")
        self.assertFalse((self.world.root / "prefixes" / "harness-failed-start").exists())


if __name__ == "__main__":
    unittest.main(verbosity=2)
