"""The shell's folder picker behind "Change..." on the destination-folder page, under Wine with a display. The
page host ticks the change-folder box, presses Install and then "Change..."; the picker that opens is a
classic dialog of the shell, which the test world's window tool answers: it selects a folder in the
picker's tree (expanding the items on the way) and presses OK, or presses Cancel. Once the picker has
closed the test tells the page to go on, and the page presses Next. Arguments: the installer, the
screenshot folder."""
import concurrent.futures
import contextlib
import json
import pathlib
import shutil
import sys
import tempfile
import time
import unittest

import harness
import screenshots

INSTALLER = sys.argv.pop(1) if len(sys.argv) > 2 else None
SHOTS = pathlib.Path(sys.argv.pop(1)) if len(sys.argv) > 1 else None
RUNTIME = "1.8.0_65"
# The picker's caption and controls are the shell's own; its title line is the installer's text.
PICKER = "Browse for Folder"
TREE, TITLE, OK, CANCEL = "14145", "14146", "1", "2"
TITLE_LINES = ["Change Destination Folder", "Quill will be installed in the selected folder."]
DEFAULT = "C:\\Program Files (x86)\\Quill\\qvm1.8.0_65"
# Folders made before the run, to be chosen in the picker.
MADE = ["C:\\Picked\\Bob's Apps", "C:\\Picked\\Gr\u00fc\u00dfe"]
FOLDER_SHOWN = "document.getElementById('installToFolder').textContent"

ROWS = [
    # A folder whose name holds a quote: chosen in the tree, it reaches the page exactly (the pushed call
    # escapes it), the Windows Installer's command line and the installation.
    {"name": "picker-chooses-a-folder", "answer": [("tree", "My Computer/(C:)/Picked/Bob's Apps"),
                                                   ("shot", "picker-chosen"), ("press", OK)],
     "shown": MADE[0], "installdir": MADE[0], "location": MADE[0] + "\\"},
    # The picker answers in the ANSI code page: the page shows the letters, and the installation goes
    # into that folder, not into one named by its bytes read otherwise. (The log and the product's
    # record hold the folder in that code page, so the files on the disk tell.)
    {"name": "picker-chooses-a-folder-beyond-ascii",
     "answer": [("tree", "My Computer/(C:)/Picked/Gr\u00fc\u00dfe"), ("press", OK)], "shown": MADE[1]},
    # Cancel after a selection leaves the folder as it was: the default folder is shown and installed to.
    {"name": "picker-cancelled", "answer": [("tree", "My Computer/(C:)/Picked"), ("press", CANCEL)],
     "shown": DEFAULT, "installdir": DEFAULT, "location": DEFAULT + "\\"},
]


class FolderPickerRuns(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.assertTrue(INSTALLER and SHOTS, "the installer and the screenshot folder are the arguments")
        self.world = harness.World.from_environment()
        SHOTS.mkdir(parents=True, exist_ok=True)
        self.pool = concurrent.futures.ThreadPoolExecutor(max_workers=1)
        self.stack = contextlib.ExitStack()

    def tearDown(self):
        self.pool.shutdown(wait=True)
        self.stack.close()

    def until(self, probe, what, attempts=600):
        for _ in range(attempts):  # waits for the installer, not a measure of speed
            if probe():
                return
            time.sleep(0.1)
        self.fail(f"gave up waiting for {what}")

    def answer(self, prefix, action, argument):
        if action == "tree":
            # The picker fills its tree after it shows (the drives come after "Control Panel"), so an
            # item may be missing at first; a bounded wait, not a measure of speed.
            for _ in range(30):
                code, output = prefix.window_tool("tree", PICKER, TREE, argument)
                if code == 0:
                    break
                time.sleep(0.5)
            self.assertEqual(code, 0, output)
        elif action == "press":
            self.assertEqual(prefix.window_tool("press", PICKER, argument)[0], 0)
        elif action == "shot":
            bmp = SHOTS / f"{argument}.bmp"
            self.assertEqual(prefix.window_tool("shot", PICKER, harness.windows_path(bmp))[0], 0)
            screenshots.bmp_to_png(bmp, SHOTS / f"{argument}.png")
            bmp.unlink()

    def test_picker(self):
        for row in ROWS:
            with self.subTest(row["name"]):
                self.check(row)

    def check(self, row):
        scratch = pathlib.Path(tempfile.mkdtemp(prefix="qtw-picker-"))
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        answered = scratch / "picker-answered"
        steps = [
            {"page": "welcome.html", "occurrence": 1,
             "actions": [{"click": "#changeFolderCheckbox"}, {"click": "#installBtn"}]},
            {"page": "change_folder.html", "occurrence": 1, "actions": [
                {"until": FOLDER_SHOWN + " !== ''", "ms": 30000}, {"click": "#changeFolderBtn"},
                {"until_file": str(answered)},
                # The folder the installer pushes once the picker has closed; a wrong one is logged below.
                {"until": f"{FOLDER_SHOWN} === {json.dumps(row['shown'])}", "ms": 30000},
                {"eval": f"external.log('INFO', 'Folder page shows ' + {FOLDER_SHOWN})"}, {"click": "#nextBtn"}]},
            {"page": "complete.html", "actions": [{"click": "#closeBtn"}]},
        ]
        with harness.Prefix.clone(self.world, row["name"], display=True) as prefix, \
                harness.Site.start(self.world) as site, harness.PageHost.start({"steps": steps}) as pages:
            for folder in MADE:
                prefix.unix_path(folder).mkdir(parents=True)
            prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
            env = {"QUILL_TEST_MESSAGEBOX_ANSWERS": "1",
                   "QUILL_TEST_DESKTOP_SHELL": harness.windows_path(self.world.bin / "qtw_shell.exe"), **pages.env}
            run = self.pool.submit(prefix.run, [harness.windows_path(INSTALLER)], timeout=600, extra_env=env)
            code, output = prefix.window_tool("wait", PICKER, "180000")
            self.assertEqual(code, 0, "the picker did not open: " + pages.log()[-2000:])
            self.assertEqual(prefix.window_tool("text", PICKER, TITLE)[1].splitlines(), TITLE_LINES)
            for action, argument in row["answer"]:
                self.answer(prefix, action, argument)
            self.until(lambda: prefix.window_tool("wait", PICKER, "0")[0] == 1, "the picker to close")
            answered.touch()
            result = run.result(timeout=600)
            log = prefix.installer_log() or ""
            self.assertEqual(result.exit_code, 0, log[-3000:])
            self.assertEqual(pages.pages(), ["welcome.html", "change_folder.html", "progress.html", "complete.html"],
                             pages.log()[-2000:])
            self.assertTrue("Folder page shows " + row["shown"] + "\n" in log, log[-3000:])
            if row.get("installdir"):
                text = f' INSTALLDIR="{row["installdir"]}" '
                self.assertTrue(text in log, f"{text!r} is not in the log, which ends: {log[-3000:]}")
            self.assertFalse("SHGetPathFromIDList" in log, log[-3000:])
            products = [p for p in prefix.installed_products() if RUNTIME in str(p)]
            self.assertEqual(len(products), 1, products)
            if row.get("location"):
                self.assertEqual(products[0]["InstallLocation"], row["location"])
            # The runtime's files are in the folder shown, and in none of the others made.
            self.assertTrue((prefix.unix_path(row["shown"]) / "bin" / "quill.exe").is_file(), row["shown"])
            for folder in MADE:
                if folder != row["shown"]:
                    self.assertEqual(list(prefix.unix_path(folder).iterdir()), [], folder)
            self.assertEqual(sorted(p.name for p in (prefix.path / "drive_c" / "Picked").iterdir()),
                             sorted(pathlib.PureWindowsPath(folder).name for folder in MADE))

if __name__ == "__main__":
    unittest.main(verbosity=2)
