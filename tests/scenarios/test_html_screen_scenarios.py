"""Interactive installations through the HTML screens under Wine: the page host shows the pages in headless
Chromium and plays the user; its record gives the pages in the order they loaded. Arguments: the
installer, the screenshot folder."""
import pathlib
import sys
import unittest

import harness

INSTALLER = sys.argv.pop(1) if len(sys.argv) > 2 else None
SHOTS = pathlib.Path(sys.argv.pop(1)) if len(sys.argv) > 1 else None
RUNTIME = "1.8.0_65"
# The page tells the log what its folder line shows, so a scenario can check it; the installer fills
# the line just after the page loads.
SETTLE = {"wait": 500}
TELL_FOLDER = {"eval": "external.log('INFO', 'Folder page shows ' + "
                       "document.getElementById('installToFolder').textContent)"}
TELL_ERROR = {"eval": "external.log('INFO', 'Error page shows ' + document.getElementById('errorCode').textContent)"}


def welcome(occurrence, *actions):
    return {"page": "welcome.html", "occurrence": occurrence, "actions": list(actions)}


def folder(occurrence, *actions):
    return {"page": "change_folder.html", "occurrence": occurrence, "actions": list(actions)}


CLOSE_COMPLETE = {"page": "complete.html", "actions": [{"click": "#closeBtn"}]}
TICK = {"click": "#changeFolderCheckbox"}
INSTALL = {"click": "#installBtn"}

SCENARIOS = [
    {"name": "install-download-progress-complete", "args": [], "exit": 0, "installed": True,
     "pages": [welcome(1, INSTALL), CLOSE_COMPLETE], "shots": "install",
     "seen": ["welcome.html", "progress.html", "complete.html"],
     "log": ["Downloading finished", "MsiInstallProduct(", "Progress page set to "]},
    # Back on the folder page returns to the welcome page with its box ticked; Install there shows the
    # folder page again, whose Next installs into the folder it shows.
    {"name": "change-folder-back-and-next", "args": ["INSTALLDIR=C:\\Quill Apps\\Bob's\\"], "exit": 0,
     "installed": True,
     "pages": [welcome(1, TICK, INSTALL), folder(1, SETTLE, TELL_FOLDER, {"click": "#backBtn"}), welcome(2, INSTALL),
               folder(2, {"click": "#nextBtn"}), CLOSE_COMPLETE],
     "seen": ["welcome.html", "change_folder.html", "welcome.html", "change_folder.html", "progress.html",
              "complete.html"],
     "log": ["Folder page shows C:\\Quill Apps\\Bob's\\", ' INSTALLDIR="C:\\Quill Apps\\Bob\'s\\"']},
    {"name": "change-folder-shows-the-default-folder", "args": [], "exit": -20, "installed": False,
     "answers": "6",
     "pages": [welcome(1, TICK, INSTALL), folder(1, SETTLE, TELL_FOLDER, {"eval": "external.notify('cancel')"})],
     "seen": ["welcome.html", "change_folder.html"],
     "log": ["Folder page shows C:\\Program Files (x86)\\Quill\\"], "not_in_log": ["MsiInstallProduct("]},
    {"name": "cancel-on-welcome-confirmed", "args": [], "exit": 0, "installed": False, "answers": "6",
     "pages": [welcome(1, {"click": "#cancelBtn"})], "seen": ["welcome.html"],
     "log": ["Are you sure you want to cancel Quill 1.8.0_65-b17 installation?"],
     "not_in_log": ["MsiInstallProduct("]},
    # No keeps the welcome page up: Install on it still goes on.
    {"name": "cancel-on-welcome-answered-no", "args": [], "exit": 0, "installed": True, "answers": "7",
     "pages": [welcome(1, {"click": "#cancelBtn"}, {"wait": 500}, INSTALL), CLOSE_COMPLETE],
     "seen": ["welcome.html", "progress.html", "complete.html"],
     "log": ["Are you sure you want to cancel Quill 1.8.0_65-b17 installation?", "MsiInstallProduct("]},
    {"name": "failing-package-shows-the-error-page", "args": [], "exit": 1603, "installed": False,
     "registry": [(r"HKCU\Software\QuillTestWorld\Package", "Behaviour", "fail")],
     "pages": [welcome(1, INSTALL), {"page": "error.html", "actions": [SETTLE, TELL_ERROR, {"click": "#closeBtn"}]}],
     "seen": ["welcome.html", "progress.html", "error.html"], "log": ["Error page shows ", "1603"]},
]


class HtmlScreenRuns(unittest.TestCase):
    maxDiff = None

    def test_table(self):
        self.assertTrue(INSTALLER and SHOTS, "the installer and the screenshot folder are the arguments")
        world = harness.World.from_environment()
        for row in SCENARIOS:
            with self.subTest(row["name"]):
                scenario = {
                    "name": row["name"], "command": [harness.windows_path(INSTALLER)] + row["args"],
                    "registry": [(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", "{config_url}", None, 32)] +
                                [(key, name, value) for key, name, value in row.get("registry", [])],
                    "env": {"QUILL_TEST_MESSAGEBOX_ANSWERS": row.get("answers", "1")},
                    "pages": {"steps": row["pages"]}, "timeout": 400,
                }
                if row.get("shots"):
                    scenario["screenshots"] = SHOTS / row["shots"]
                result = harness.run_scenario(world, scenario)
                log = result.log
                self.assertEqual(result.run.exit_code, row["exit"], log[-3000:])
                self.assertEqual([entry["page"] for entry in result.pages], row["seen"], log[-3000:])
                for text in row.get("log", []):
                    self.assertIn(text, log, log[-3000:])
                for text in row.get("not_in_log", []):
                    self.assertNotIn(text, log, log[-3000:])
                installed = [p for p in result.products if RUNTIME in str(p)]
                self.assertEqual(bool(installed), row["installed"], result.products)
                if row.get("shots"):
                    # A screenshot of every page, in the order they showed.
                    shots = sorted(p.name for p in (SHOTS / row["shots"]).glob("*.png"))
                    self.assertEqual(shots, ["complete-en-1.png", "progress-en-1.png", "welcome-en-1.png"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
