#!/usr/bin/env python3
"""The fake browsers: registered where the installer looks (the shell's .html handler, App Paths, the
Mozilla keys, StartMenuInternet), they record their command line, and one kept open closes on WM_CLOSE.
Needs QTW_BUILD, WINEPREFIX."""
import pathlib
import sys
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "scenarios"))
from harness import Prefix, World  # noqa: E402

APP_PATHS = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\"


class Browsers(unittest.TestCase):
    def test_registered_recording_and_closing(self):
        world = World.from_environment()
        with Prefix.clone(world, "browsers", display=True) as prefix:
            paths = prefix.install_fake_browsers(default="firefox")
            found = prefix.wine([str(world.bin / "qtw_shellquery.exe")])
            self.assertEqual(found.stdout.strip().lower(), "default=" + paths["firefox"].lower())
            for view in (32, 64):
                self.assertEqual(prefix.reg_value(APP_PATHS + "IEXPLORE.EXE", "", view), paths["iexplore"])
                self.assertEqual(prefix.reg_value(APP_PATHS + "chrome.exe", "path", view),
                                 paths["chrome"].rsplit("\\", 1)[0])
                firefox = prefix.reg_query("HKLM\\SOFTWARE\\Mozilla\\Mozilla Firefox\\99.0 (en-US)\\Main", view)
                self.assertEqual(firefox["Install Directory"], paths["firefox"].rsplit("\\", 1)[0])
                clients = prefix.wine(["reg", "query", "HKLM\\Software\\Clients\\StartMenuInternet",
                                       f"/reg:{view}"]).stdout
                for client in ("IEXPLORE.EXE", "FIREFOX.EXE", "Google Chrome"):
                    self.assertIn(client, clients)

            result = prefix.run([paths["chrome"], "-new-window", "https://localhost/verify"])
            self.assertEqual(result.exit_code, 0)
            self.assertIn(f'program chrome image={paths["chrome"]} cmdline="{paths["chrome"]}" -new-window '
                          f'https://localhost/verify', prefix.fixture_calls())

            prefix.reg_add("HKCU\\Software\\QuillTestWorld\\Programs", "iexplore.StayOpen", 1)
            prefix.wine(["cmd", "/c", "start", "", paths["iexplore"], "https://localhost/page"])
            for _ in range(600):  # waits for the window, not a measure of speed
                if any(c.startswith(("program iexplore window-open", "program iexplore window-failed"))
                       for c in prefix.fixture_calls()):
                    break
                time.sleep(0.1)
            prefix.wine(["taskkill", "/im", "iexplore.exe"])  # without /f: WM_CLOSE to its windows
            for _ in range(600):
                if any("message=WM_DESTROY" in c for c in prefix.fixture_calls()):
                    break
                time.sleep(0.1)
            events = [c.split()[2] for c in prefix.fixture_calls() if c.startswith("program iexplore ")]
            self.assertEqual(events, ["image=C:\\Program", "window-open", "message=WM_CLOSE", "message=WM_DESTROY"])
            started = [c for c in prefix.fixture_calls() if c.startswith("program iexplore image=")]
            self.assertTrue(started[0].endswith(" https://localhost/page"), started[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
