"""Interactive installations through the HTML screens under Wine: the page host shows the pages in headless
Chromium and plays the user; its record gives the pages in the order they loaded. Arguments: the
installer, the screenshot folder; QTW_PING_TOKEN names the ping token of the build. QTW_SCENARIOS="name,name"
runs only those."""
import os
import pathlib
import re
import sys
import unittest

import harness
from ping_fields import check_ping
from screenshots import png_pixels

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "testworld" / "site"))
from banners import banner_colour  # noqa: E402

INSTALLER = sys.argv.pop(1) if len(sys.argv) > 2 else None
SHOTS = pathlib.Path(sys.argv.pop(1)) if len(sys.argv) > 1 else None
RUNTIME = "1.8.0_65"
TOKEN = os.environ.get("QTW_PING_TOKEN")
METRICS = r"HKLM\Software\QvmMetrics"
# The page tells the log what its folder line shows, so a scenario can check it; the installer fills
# the line just after the page loads.
SETTLE = {"wait": 500}
TELL_FOLDER = {"eval": "external.log('INFO', 'Folder page shows ' + "
                       "document.getElementById('installToFolder').textContent)"}
TELL_ERROR = {"eval": "external.log('INFO', 'Error page shows ' + document.getElementById('errorCode').textContent)"}
# The installer adds the downloaded banner after the progress page loads; the page then shows it unless
# it fails (its fallback is the built-in banner.png, of the same size).
BANNER_SHOWN = ("(function (b) { return /QuillMarquee/.test(b.src) && b.complete && b.naturalWidth === 456; })"
                "(document.getElementById('banner'))")
TELL_BANNER = {"eval": "var b = document.getElementById('banner'), r = b.getBoundingClientRect(); "
                       "external.log('INFO', 'Banner shown: ' + b.src + ' ' + b.naturalWidth + 'x' + b.naturalHeight + "
                       "' at ' + Math.round(r.left) + ',' + Math.round(r.top))"}


def welcome(occurrence, *actions):
    return {"page": "welcome.html", "occurrence": occurrence, "actions": list(actions)}


def folder(occurrence, *actions):
    return {"page": "change_folder.html", "occurrence": occurrence, "actions": list(actions)}


CLOSE_COMPLETE = {"page": "complete.html", "actions": [{"click": "#closeBtn"}]}
TICK = {"click": "#changeFolderCheckbox"}
INSTALL = {"click": "#installBtn"}
NEXT = {"click": "#nextBtn"}
DEPLOY = r"HKCU\Software\QuillTestWorld\Deploy"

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
     "log": ["Folder page shows C:\\Program Files (x86)\\Quill\\qvm1.8.0_65\n"], "not_in_log": ["MsiInstallProduct("],
     # Leaving the screens with an error sends their ping with -20: no installation yet, so no status pair,
     # deploy status or auto-update result, and the failed attempt counted.
     "ping": {"products": ";qvm|-20~32bit", "evar42": "XX", "evar24": "0", "evar25": "0", "evar26": "-99",
              "evar28": "XX", "evar7": "qchrome", "evar17": "1", "evar18": "ZZ", "evar19": "0", "evar40": "-1",
              "evar30": "0"},
     "metrics": {"InstallAttempts": 1, "NewQvmVersion": "1.8.0_65-b17"}, "no_metrics": ["MachineCount"]},
    {"name": "cancel-on-welcome-confirmed", "args": [], "exit": 0, "installed": False, "answers": "6",
     "pages": [welcome(1, {"click": "#cancelBtn"})], "seen": ["welcome.html"],
     "log": ["Are you sure you want to cancel Quill 1.8.0_65-b17 installation?"],
     "not_in_log": ["MsiInstallProduct("]},
    # No keeps the welcome page up: Install on it still goes on.
    {"name": "cancel-on-welcome-answered-no", "args": [], "exit": 0, "installed": True, "answers": "7",
     "pages": [welcome(1, {"click": "#cancelBtn"}, {"wait": 500}, INSTALL), CLOSE_COMPLETE],
     "seen": ["welcome.html", "progress.html", "complete.html"],
     "log": ["Are you sure you want to cancel Quill 1.8.0_65-b17 installation?", "MsiInstallProduct("]},
    # The runtime's deployment library decides which completion screens show: the plug-in disabled and
    # remembered security decisions give all three; Back on the last returns to the one before.
    {"name": "three-completion-screens-with-back", "args": [], "exit": 0, "installed": True,
     "registry": [(DEPLOY, "userWebQuillStatus", 0), (DEPLOY, "userPreviousDecisionsExist", 1)],
     "pages": [welcome(1, INSTALL), {"page": "plugin_disabled.html", "actions": [NEXT]},
               {"page": "restore_security.html", "actions": [NEXT]},
               {"page": "complete.html", "occurrence": 1, "actions": [{"click": "#backBtn"}]},
               {"page": "complete.html", "occurrence": 2, "actions": [{"click": "#closeBtn"}]}],
     "seen": ["welcome.html", "progress.html", "plugin_disabled.html", "restore_security.html", "complete.html",
              "restore_security.html", "complete.html"],
     "calls": ["query=clearUserPreviousDecisions"]},
    # Unticking "restore the prompts" resets the decisions instead of clearing them.
    {"name": "two-completion-screens", "args": [], "exit": 0, "installed": True,
     "registry": [(DEPLOY, "userPreviousDecisionsExist", 1)],
     "pages": [welcome(1, INSTALL),
               {"page": "restore_security.html", "actions": [{"click": "#restoreSecurityCheckbox"}, NEXT]},
               CLOSE_COMPLETE],
     "seen": ["welcome.html", "progress.html", "restore_security.html", "complete.html"],
     "calls": ["query=resetUserPreviousDecisions"], "no_calls": ["query=clearUserPreviousDecisions"]},
    # Close on the completion page opens the verification page, as the desktop user (through the fixture
    # shell), in the browser the install method names ("qchrome" unless told).
    {"name": "verification-page-in-the-install-methods-browser", "args": [], "exit": 0, "installed": True,
     "browsers": "chrome", "pages": [welcome(1, INSTALL), CLOSE_COMPLETE],
     "seen": ["welcome.html", "progress.html", "complete.html"],
     "shell": [("chrome", "https://localhost/verify9/?src=install")]},
    # Without the install method's browser ("qchrome" here, and no Chrome), Close opens the verification
    # page in the default browser instead, and says so.
    {"name": "verification-page-in-the-default-browser-without-chrome", "args": [], "exit": 0, "installed": True,
     "browsers": "firefox", "pages": [welcome(1, INSTALL), CLOSE_COMPLETE],
     "seen": ["welcome.html", "progress.html", "complete.html"],
     "log": ["LaunchChrome(): Failed to find Chrome.exe path: ",
             "The browser of the install method qchrome is missing; the verification page opens in the default "
             "browser"],
     "shell": [("firefox", "https://localhost/verify9/?src=install")]},
    # A restart flag the package left offers the browser's restart; kept ticked, Close deletes the flag
    # and starts the browser again on the verification page.
    {"name": "restart-choice-with-a-restart-flag", "args": [], "exit": 0, "installed": True,
     "browsers": "iexplore", "registry": [(r"HKLM\SOFTWARE\Quillworks", "IERESTART", "1", None, 32)],
     "pages": [welcome(1, INSTALL), {"page": "complete.html", "actions": [
         SETTLE, {"eval": "external.log('INFO', 'Restart choice shown: ' + "
                          "(document.getElementById('restartBrowserCheckbox').offsetParent !== null))"},
         {"click": "#closeBtn"}]}],
     "seen": ["welcome.html", "progress.html", "complete.html"], "log": ["Restart choice shown: true"],
     "shell": [("iexplore", "https://localhost/verify9/?src=install")], "flag_gone": "IERESTART"},
    # A German run shows the German banner it downloaded: the page logs what it shows, and the screenshot
    # has the site's German banner colour where the page's banner box is.
    {"name": "localised-banner-on-the-progress-page", "args": [], "exit": 0, "installed": True,
     "env": {"LC_ALL": "de_DE.UTF-8"},
     "pages": [welcome(1, INSTALL), {"page": "progress.html", "actions": [
         {"until": BANNER_SHOWN, "ms": 20000}, TELL_BANNER, {"screenshot": "progress-banner"}]}, CLOSE_COMPLETE],
     "seen": ["welcome.html", "progress.html", "complete.html"],
     "requested": ["/qvm/QuillMarquee_de.png"], "log": ["Banner shown: file:///C:/", "QuillMarquee.png 456x130 at "],
     "not_in_log": ["banner not shown"], "shots": "banner",
     "shot_names": ["complete-de-1.png", "progress-banner-de.png", "progress-de-1.png", "welcome-de-1.png"],
     "banner": "de"},
    {"name": "failing-package-shows-the-error-page", "args": [], "exit": 1603, "installed": False,
     "registry": [(r"HKCU\Software\QuillTestWorld\Package", "Behaviour", "fail")],
     "pages": [welcome(1, INSTALL), {"page": "error.html", "actions": [SETTLE, TELL_ERROR, {"click": "#closeBtn"}]}],
     "seen": ["welcome.html", "progress.html", "error.html"], "log": ["Error page shows ", "1603"]},
]


class HtmlScreenRuns(unittest.TestCase):
    maxDiff = None

    def test_table(self):
        self.assertTrue(INSTALLER and SHOTS, "the installer and the screenshot folder are the arguments")
        self.assertTrue(TOKEN, "QTW_PING_TOKEN names the build's ping token")
        world = harness.World.from_environment()
        only = [name for name in os.environ.get("QTW_SCENARIOS", "").split(",") if name]
        for row in [r for r in SCENARIOS if not only or r["name"] in only]:
            with self.subTest(row["name"]):
                scenario = {
                    "name": row["name"], "command": [harness.windows_path(INSTALLER)] + row["args"],
                    "registry": [(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", "{config_url}", None, 32)] +
                                list(row.get("registry", [])),
                    "env": {"QUILL_TEST_MESSAGEBOX_ANSWERS": row.get("answers", "1"),
                            "QUILL_TEST_DESKTOP_SHELL": harness.windows_path(world.bin / "qtw_shell.exe"),
                            **row.get("env", {})},
                    "fake_browsers": row.get("browsers"),
                    "read_registry": [(r"HKLM\SOFTWARE\Quillworks", 32), (METRICS, 32)],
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
                for path in row.get("requested", []):
                    self.assertIn(path, [request.get("path") for request in result.requests])
                deploy_calls = [line for line in result.calls if line.startswith("deploy ")]
                for text in row.get("calls", []):
                    self.assertTrue([line for line in deploy_calls if text in line], deploy_calls)
                for text in row.get("no_calls", []):
                    self.assertFalse([line for line in deploy_calls if text in line], deploy_calls)
                shell = [line for line in result.calls if line.startswith("shell ")]
                for browser, address in row.get("shell", []):
                    self.assertTrue([line for line in shell if f"\\{browser}.exe" in line and address in line],
                                    shell)
                if row.get("flag_gone"):
                    values = result.registry[(r"HKLM\SOFTWARE\Quillworks", 32)] or {}
                    self.assertNotIn(row["flag_gone"], values)
                if "ping" in row:
                    self.assertEqual(len(result.pings), 1, [p["body"] for p in result.pings])
                    values = check_ping(self, result.pings[0], row["ping"], TOKEN, log)
                    self.assertNotIn("list1", values)
                metrics = result.registry[(METRICS, 32)] or {}
                for name, value in row.get("metrics", {}).items():
                    self.assertEqual(metrics.get(name), value, metrics)
                for name in row.get("no_metrics", []):
                    self.assertNotIn(name, metrics)
                installed = [p for p in result.products if RUNTIME in str(p)]
                self.assertEqual(bool(installed), row["installed"], result.products)
                if row.get("shots"):
                    # A screenshot of every page, in the order they showed.
                    shots = sorted(p.name for p in (SHOTS / row["shots"]).glob("*.png"))
                    self.assertEqual(shots, row.get("shot_names", ["complete-en-1.png", "progress-en-1.png",
                                                                   "welcome-en-1.png"]))
                if row.get("banner"):
                    left, top = (int(v) for v in re.search(r"QuillMarquee\.png 456x130 at (\d+),(\d+)", log).groups())
                    _, _, pixel = png_pixels(SHOTS / row["shots"] / f"progress-banner-{row['banner']}.png")
                    self.assertEqual(pixel(left + 4, top + 4), banner_colour(row["banner"]))


if __name__ == "__main__":
    unittest.main(verbosity=2)
