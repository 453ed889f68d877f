"""Browser handling under Wine: the default browser, which are installed, the restart after an installation
and the Chrome launch, against the test world's fake browsers. Every launch goes through the desktop-user
hand-off, whose shell is the test world's stand-in: it records the shortcut's target and arguments, so each
launch is checked by what it recorded. Needs QTW_BUILD, WINEPREFIX; argument: the driver program."""
import sys
import time
import unittest

import harness

DRIVER = sys.argv.pop(1) if len(sys.argv) > 1 else None
QUILLWORKS = r"HKLM\SOFTWARE\Quillworks"
PROGRAMS = r"HKCU\Software\QuillTestWorld\Programs"
PAGE = "https://localhost/verify9/?src=install"


def results(output):
    return dict(line.split("=", 1) for line in output.splitlines() if "=" in line)


class BrowserHandling(unittest.TestCase):
    world = None

    @classmethod
    def setUpClass(cls):
        cls.world = harness.World.from_environment()

    def drive(self, prefix, *operations):
        shell = harness.windows_path(self.world.bin / "qtw_shell.exe")
        result = prefix.wine([DRIVER, *operations], extra_env={"QUILL_TEST_DESKTOP_SHELL": shell})
        return results(result.stdout)

    def shell_records(self, prefix):
        return [c for c in prefix.fixture_calls() if c.startswith("shell ")]

    def wait_for_call(self, prefix, text):
        for _ in range(300):  # waits for the fixture, not a measure of speed
            matches = [c for c in prefix.fixture_calls() if text in c]
            if matches:
                return matches[0]
            time.sleep(0.1)
        self.fail(f"no call record with {text!r}: {prefix.fixture_calls()}")

    def test_with_the_fake_browsers(self):
        with harness.Prefix.clone(self.world, "browsers-registered", display=True) as prefix:
            paths = prefix.install_fake_browsers(default="firefox")
            self.assertEqual(self.drive(prefix, "default")["default"].lower(), paths["firefox"].lower())

            # An http or https address reaches the default browser as one quoted argument.
            self.assertEqual(self.drive(prefix, "launch", "https://localhost/page?x=1&y=2")["launch"], "1")
            self.assertEqual(self.shell_records(prefix),
                             [f'shell target={paths["firefox"]} arguments="https://localhost/page?x=1&y=2"'])

            # Nothing else is handed on.
            for address in ["file:///C:/windows/win.ini", "javascript:alert(1)", "C:\\windows\\notepad.exe",
                            'https://localhost/a" -profile "C:\\x', "http://", ""]:
                self.assertEqual(self.drive(prefix, "launch", address)["launch"], "0", address)
            self.assertEqual(len(self.shell_records(prefix)), 1)
            self.assertIn("refused: not an http or https address", prefix.installer_log())

            for browser in (0, 1, 2):
                for view in ("32", "64"):
                    self.assertEqual(self.drive(prefix, "installed", str(browser), view)["installed"], "1",
                                     (browser, view))
            self.assertEqual(self.drive(prefix, "installed", "3", "32")["installed"], "0")
            self.assertIn("unexpected browserId", prefix.installer_log())

            # Chrome starts as the desktop user, through the shell, never directly with our rights.
            self.assertEqual(self.drive(prefix, "chrome")["chrome"], "1")
            self.assertEqual(self.shell_records(prefix)[-1],
                             f'shell target={paths["chrome"]} arguments=-new-window "{PAGE}"')
            self.assertFalse([c for c in prefix.fixture_calls() if c.startswith("program chrome")])

            # Both restart flags with both browsers open: each gets WM_CLOSE and is started again.
            for name in ("iexplore", "firefox"):
                prefix.reg_add(PROGRAMS, f"{name}.StayOpen", 1)
                prefix.wine(["cmd", "/c", "start", "", paths[name], "https://localhost/before"])
                self.wait_for_call(prefix, f"program {name} window-open")
            prefix.reg_add(QUILLWORKS, "IERESTART", "1", view=32)
            prefix.reg_add(QUILLWORKS, "FIREFOXRESTART", "", view=32)
            before = len(self.shell_records(prefix))
            self.assertEqual(self.drive(prefix, "restart")["restart"], "1")
            for name in ("iexplore", "firefox"):
                self.wait_for_call(prefix, f"program {name} message=WM_CLOSE")
            self.assertEqual(self.shell_records(prefix)[before:],
                             [f'shell target={paths["firefox"]} arguments=-new-window {PAGE}',
                              f'shell target={paths["iexplore"]} arguments={PAGE}'])
            values = prefix.reg_query(QUILLWORKS, view=32) or {}
            self.assertNotIn("IERESTART", values)
            self.assertNotIn("FIREFOXRESTART", values)
            log = prefix.installer_log()
            for record in ("The IE browser will be closed", "The Firefox browser will be closed",
                           "The Firefox browser will be restarted", "The IE browser will be restarted",
                           "Restart IE"):
                self.assertIn(record, log)
            # Without flags nothing is closed.
            self.assertEqual(self.drive(prefix, "restart")["restart"], "0")

            # A browser that ignores WM_CLOSE is terminated after the wait.
            prefix.reg_add(PROGRAMS, "chrome.StayOpen", 2)
            prefix.wine(["cmd", "/c", "start", "", paths["chrome"]])
            opened = self.wait_for_call(prefix, "program chrome window-open")
            pid = opened.rsplit("pid=", 1)[1]
            self.assertEqual(self.drive(prefix, "close", pid)["close"], "2")
            self.assertEqual(self.drive(prefix, "close", "999999")["close"], "0")

    def test_without_registered_browsers(self):
        with harness.Prefix.clone(self.world, "browsers-unregistered") as prefix:
            for key in (r"HKLM\Software\Classes\.html", r"HKCU\Software\Classes\.html",
                        r"HKLM\Software\Classes\htmlfile"):
                prefix.reg_delete(key)
            found = self.drive(prefix, "default")
            if "default" in found:
                self.skipTest(f"this Wine still opens .html files with {found['default']}")
            self.assertIn("cannot find the default browser", found["default-error"])
            self.assertEqual(self.drive(prefix, "launch", "https://localhost/")["launch"], "0")
            self.assertIn("cannot find the default browser", prefix.installer_log())
            self.assertEqual(self.shell_records(prefix), [])
            for folder in prefix.temp_dirs():
                self.assertEqual(list(folder.glob("mrx*.html")), [])

    def test_registrations_read_by_name(self):
        with harness.Prefix.clone(self.world, "browsers-names") as prefix:
            for view in (32, 64):
                prefix.reg_add_key(r"HKLM\Software\Clients\StartMenuInternet\GOOGLE CHROME BETA CHANNEL", view)
            for view in ("32", "64"):
                self.assertEqual(self.drive(prefix, "installed", "2", view)["installed"], "1", view)

            # Firefox registered only as "Minefield", first below version 1.0, then above it.
            minefield = r"HKLM\SOFTWARE\Mozilla\Minefield"
            prefix.reg_add(minefield, "CurrentVersion", "0.9", view=32)
            prefix.reg_add(minefield + r"\0.9\Main", "Install Directory", r"C:\Minefield", view=32)
            self.assertEqual(self.drive(prefix, "firefoxdir")["firefoxdir"].strip(), "0")
            self.assertEqual(self.drive(prefix, "firefox")["firefox"], "done")
            self.assertEqual(self.shell_records(prefix), [])
            prefix.reg_add(minefield, "CurrentVersion", "3.7a1pre", view=32)
            prefix.reg_add(minefield + r"\3.7a1pre\Main", "Install Directory", r"C:\Minefield", view=32)
            self.assertEqual(self.drive(prefix, "firefoxdir")["firefoxdir"], r"1 C:\Minefield")

            # A Chrome folder stored without its terminating character is read as it is, and no further.
            folder = "C:\\Chrome"
            data = ",".join(f"{b:02x}" for b in folder.encode("utf-16-le"))
            prefix.import_reg("Windows Registry Editor Version 5.00\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe]\r\n"
                              f'"path"=hex(1):{data}\r\n', view=32)
            self.assertEqual(self.drive(prefix, "chrome")["chrome"], "1")
            self.assertEqual(self.shell_records(prefix)[-1],
                             f'shell target={folder}\\chrome.exe arguments=-new-window "{PAGE}"')

            # An Internet Explorer path with a percent sign is used as it is.
            program = "C:\\Browsers 100%\\iexplore.exe"
            prefix.write_file(program, (self.world.bin / "iexplore.exe").read_bytes())
            prefix.reg_add(r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\IEXPLORE.EXE", "", program,
                           view=32)
            self.assertEqual(self.drive(prefix, "ie")["ie"], "done")
            self.assertEqual(self.shell_records(prefix)[-1], f"shell target={program} arguments={PAGE}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
