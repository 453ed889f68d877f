"""Interactive runs of the installer under Wine with a display, driven at its classic dialogs with the test
world's window tool: the download dialog against a throttled site (the bar and the estimate move, its link
reaches the default browser through the desktop shell's stand-in, Cancel ends the run with -65 and nothing
installed, the end of the download closes it by itself), and the connection-error dialog while the
configuration address fails (Retry once the site answers again goes on, Cancel ends with -1, its help link
opens the help centre). Arguments: the installer, the screenshot folder."""
import concurrent.futures
import contextlib
import pathlib
import sys
import time
import unittest
import xml.etree.ElementTree as ElementTree

import harness
import screenshots

INSTALLER = sys.argv.pop(1) if len(sys.argv) > 2 else None
SHOTS = pathlib.Path(sys.argv.pop(1)) if len(sys.argv) > 1 else None
DOWNLOAD = "Downloading Quill Installer"
ERROR = "Error - Quill Installer"
PACKAGE = "/qvm/qvm1.8.0_65full.msi"
CONFIG = "/qvm/installer-config.xml"
# The test world's help-centre address, string 2034 (QUILL_HELP_CENTER_URL in resources/CMakeLists.txt).
HELP_CENTRE = "https://localhost/help"


class ClassicDialogRuns(unittest.TestCase):
    def setUp(self):
        self.world = harness.World.from_environment()
        SHOTS.mkdir(parents=True, exist_ok=True)
        self.pool = concurrent.futures.ThreadPoolExecutor(max_workers=1)
        self.stack = contextlib.ExitStack()

    def tearDown(self):
        self.pool.shutdown(wait=True)
        self.stack.close()

    def start_installer(self, prefix, site):
        prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
        # The HTML screens around the classic dialogs: Install on the welcome page, Close at the end.
        pages = self.stack.enter_context(harness.PageHost.start(harness.PRESS_THROUGH))
        env = {"QUILL_TEST_MESSAGEBOX_ANSWERS": "1",
               "QUILL_TEST_DESKTOP_SHELL": harness.windows_path(self.world.bin / "qtw_shell.exe"), **pages.env}
        return self.pool.submit(prefix.run, [harness.windows_path(INSTALLER)], timeout=600, extra_env=env)

    def until(self, probe, what, attempts=600):
        for _ in range(attempts):  # waits for the installer, not a measure of speed
            value = probe()
            if value:
                return value
            time.sleep(0.1)
        self.fail(f"gave up waiting for {what}")

    def shot(self, prefix, caption, name):
        bmp = SHOTS / f"{name}.bmp"
        self.assertEqual(prefix.window_tool("shot", caption, harness.windows_path(bmp))[0], 0)
        screenshots.bmp_to_png(bmp, SHOTS / f"{name}.png")
        bmp.unlink()

    def test_download_dialog_moves_opens_the_site_and_cancels(self):
        # The runtime package (about 77 KB) at 1000 bytes/s: transfers report every 64 KiB, so the
        # estimate comes with the runtime's second report, about a minute in, and the dialog stays up
        # some seconds more.
        faults = {PACKAGE: {"throttle": 1000}}
        with harness.Prefix.clone(self.world, "download-dialog", display=True) as prefix, \
                harness.Site.start(self.world, faults=faults) as site:
            paths = prefix.install_fake_browsers(default="firefox")
            run = self.start_installer(prefix, site)
            self.assertEqual(prefix.window_tool("wait", DOWNLOAD, "120000")[0], 0)
            # Nothing is estimated before the first two seconds' reports.
            self.assertEqual(prefix.window_tool("text", DOWNLOAD, "1008"), (0, ""))

            # The link opens the product site in the default browser, as the desktop user.
            self.assertEqual(prefix.window_tool("link", DOWNLOAD, "1014")[0], 0)
            record = self.until(lambda: [c for c in prefix.fixture_calls() if c.startswith("shell ")],
                                "the shell's record")
            self.assertEqual(record, [f'shell target={paths["firefox"]} arguments="https://localhost"'])

            def moved():
                code, position = prefix.window_tool("bar", DOWNLOAD, "1006")
                self.assertEqual(code, 0, "the dialog closed before the bar moved")
                return int(position or 0) > 0 and prefix.window_tool("text", DOWNLOAD, "1008")[1]
            estimate = self.until(moved, "the bar and the estimate", attempts=1200)
            self.assertRegex(estimate, r"^Estimated time left: (\d+ min )?\d+ sec$")
            self.shot(prefix, DOWNLOAD, "installer-download")

            self.assertEqual(prefix.window_tool("close", DOWNLOAD)[0], 0)
            result = run.result(timeout=300)
            log = prefix.installer_log()
            self.assertEqual(result.exit_code, -65, log[-3000:])
            self.assertIn("Download dialog closed with 2", log)
            self.assertIn("Download Cancelled by User", log)
            # The failure ping of the download phase reached the collector.
            pings = [ElementTree.fromstring(p["body"].encode("utf-8")) for p in site.pings()]
            self.assertEqual([p.findtext("products") for p in pings], [";qvm|-65~32bit"])
            self.assertNotIn("MsiInstallProduct(", log)
            self.assertEqual([p for p in prefix.installed_products() if "1.8.0_65" in str(p)], [])
            heads = [r for r in site.requests() if r["method"] == "HEAD" and r["path"] == PACKAGE]
            self.assertTrue(heads, "an interactive run probes the sizes first")

    def test_bar_moves_with_the_first_bytes_of_a_slowed_download(self):
        # The runtime package at 12 kB/s takes some 6 s and reports once per 64 KiB; the auto-update
        # package arrives at once. The bar shows the bytes from the first report on, within a second
        # of the first bytes (the dialog refreshes every 500 ms); an estimate only after two seconds.
        with harness.Prefix.clone(self.world, "slowed-download", display=True) as prefix, \
                harness.Site.start(self.world, faults={PACKAGE: {"throttle": 12000}}) as site:
            run = self.start_installer(prefix, site)
            self.assertEqual(prefix.window_tool("wait", DOWNLOAD, "120000")[0], 0)
            shown_at = time.time()
            samples = []  # (start, end, bar position, estimate) until the dialog closes by itself
            for _ in range(400):  # the dialog closes when the download ends, some seconds in
                start = time.time()
                code, position = prefix.window_tool("bar", DOWNLOAD, "1006")
                estimate = prefix.window_tool("text", DOWNLOAD, "1008")[1] if code == 0 else ""
                if code != 0:
                    break
                samples.append((start, time.time(), int(position or 0), estimate))
                if samples[-1][2] > 0 and all(sample[2] == 0 for sample in samples[:-1]):
                    self.shot(prefix, DOWNLOAD, "installer-download-slowed")  # the bar's first move
            result = run.result(timeout=300)
            self.assertEqual(result.exit_code, 0, (prefix.installer_log() or "")[-3000:])
            gets = [r["time"] for r in site.requests() if r["method"] == "GET" and r["path"].endswith(".msi")]
            self.assertTrue(gets, site.requests())
            first_bytes = min(gets)
            moved = [end for _, end, position, _ in samples if position > 0]
            self.assertTrue(moved, samples)
            self.assertLessEqual(moved[0] - max(first_bytes, shown_at), 1.0, samples)
            # The slowed package was still arriving then: the dialog stayed up for seconds more.
            self.assertGreater(samples[-1][0] - moved[0], 2.0, samples)
            estimates = [(start, text) for start, _, _, text in samples if text]
            for start, text in estimates:
                self.assertGreaterEqual(start - first_bytes, 2.0, estimates)
                self.assertRegex(text, r"^Estimated time left: (\d+ min )?\d+ sec$")

    def test_download_dialog_closes_by_itself_when_the_download_ends(self):
        # The runtime package at 10,000 bytes/s: the dialog is up for some seconds, nobody touches it, and
        # the end of the download closes it; the run goes on to install.
        with harness.Prefix.clone(self.world, "download-dialog-ends", display=True) as prefix, \
                harness.Site.start(self.world, faults={PACKAGE: {"throttle": 10000}}) as site:
            run = self.start_installer(prefix, site)
            self.assertEqual(prefix.window_tool("wait", DOWNLOAD, "120000")[0], 0)
            self.assertNotIn("Downloading finished", prefix.installer_log() or "")
            result = run.result(timeout=600)
            log = prefix.installer_log()
            self.assertEqual(result.exit_code, 0, log[-3000:])
            self.assertIn("Download dialog closed with 1", log)
            self.assertLess(log.index("Downloading finished"), log.index("Download dialog closed with 1"))
            self.assertIn("MsiInstallProduct(", log)

    def test_connection_error_retry_goes_on(self):
        with harness.Prefix.clone(self.world, "error-retry", display=True) as prefix, \
                harness.Site.start(self.world, faults={CONFIG: {"status": 500}}) as site:
            run = self.start_installer(prefix, site)
            self.assertEqual(prefix.window_tool("wait", ERROR, "120000")[0], 0)
            self.assertTrue(prefix.window_tool("text", ERROR, "204")[1].startswith(
                "The installer cannot connect to the Internet."))
            self.shot(prefix, ERROR, "installer-connection-error")
            site.clear_faults()
            self.assertEqual(prefix.window_tool("press", ERROR, "1")[0], 0)
            result = run.result(timeout=600)
            log = prefix.installer_log()
            self.assertEqual(result.exit_code, 0, log[-3000:])
            self.assertIn("CErrorHelpDialog(2029) answered 1", log)
            self.assertIn("Downloading finished", log)

    def test_connection_error_cancel_ends_the_run(self):
        with harness.Prefix.clone(self.world, "error-cancel", display=True) as prefix, \
                harness.Site.start(self.world, faults={CONFIG: {"status": 500}}) as site:
            run = self.start_installer(prefix, site)
            self.assertEqual(prefix.window_tool("wait", ERROR, "120000")[0], 0)
            self.assertEqual(prefix.window_tool("press", ERROR, "2")[0], 0)
            result = run.result(timeout=300)
            log = prefix.installer_log()
            self.assertEqual(result.exit_code, -1, log[-3000:])
            self.assertIn("CErrorHelpDialog(2029) answered 2", log)
            self.assertNotIn("Downloading finished", log)

    def test_connection_error_help_link_opens_the_help_centre(self):
        # A click on the help link opens the address of string 2034 (IDS_HELP_CENTER_URL) in the default
        # browser, as the desktop user; the dialog stays up for Retry or Cancel.
        with harness.Prefix.clone(self.world, "error-help-link", display=True) as prefix, \
                harness.Site.start(self.world, faults={CONFIG: {"status": 500}}) as site:
            paths = prefix.install_fake_browsers(default="firefox")
            run = self.start_installer(prefix, site)
            self.assertEqual(prefix.window_tool("wait", ERROR, "120000")[0], 0)
            self.assertEqual(prefix.window_tool("click", ERROR, "205")[0], 0)
            record = self.until(lambda: [c for c in prefix.fixture_calls() if c.startswith("shell ")],
                                "the shell's record")
            self.assertEqual(record, [f'shell target={paths["firefox"]} arguments="{HELP_CENTRE}"'])
            self.assertEqual(prefix.window_tool("press", ERROR, "2")[0], 0)
            result = run.result(timeout=300)
            self.assertEqual(result.exit_code, -1, prefix.installer_log()[-3000:])


if __name__ == "__main__":
    unittest.main(verbosity=2)
