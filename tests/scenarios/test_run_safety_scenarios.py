"""Runs off the main road under Wine that must leave the machine as good as they found it and must not end as
a success for nothing installed. Each row is one run in a fresh copy of the test prefix against the local
distribution site: what was installed before, the command and faults, then the exit code (all 32 bits), the
log and what is installed afterwards. Arguments: the installer."""
import concurrent.futures
import glob
import subprocess
import sys
import time
import unittest

import harness

INSTALLER = sys.argv.pop(1) if len(sys.argv) > 1 else None

PACKAGE = "/qvm/qvm1.8.0_65full.msi"
DOWNLOAD = "Downloading Quill Installer"
DOCUMENT = "/qvm/installer-config.xml"
RUNTIME_32 = "{5E81B3C7-2A6D-4F19-9C02-6B32180065F0}"
POLICY = r"HKLM\SOFTWARE\Quillworks\Quill Update\Policy"
SAME_BUILD = "qvm1.8.0_65full.msi"
# A folder the option loader takes (under 260 bytes) beside options of the administrator's that leave it no
# room on the Windows Installer's 2,048-byte command line.
LONG_FOLDER = "C:\\" + "q" * 240
LONG_OPTIONS = "MSI_CMDLINE=QTW_FILLER=" + "x" * 1800

SCENARIOS = [
    # The same release's build stays installed until the new packages are verified.
    {"name": "safety-corrupt-package-keeps-the-build", "install_before": [SAME_BUILD], "args": ["/s"],
     "faults": {PACKAGE: {"corrupt": True}}, "exit": -63,
     "log": ["To remove once the new packages are verified: 1.8.0_65-b17 (" + RUNTIME_32 + ")", "!IsFileDownloaded"],
     "not_in_log": ["MsiConfigureProductEx(", "Removing 1.8.0_65-b17"], "installed": True},
    {"name": "safety-broken-transfer-keeps-the-build", "install_before": [SAME_BUILD], "args": ["/s"],
     "faults": {PACKAGE: {"drop_after": 20000, "throttle": 200000, "no_ranges": True}}, "exit": -62,
     "log": ["Download failed: from=https://localhost:"],
     "not_in_log": ["MsiConfigureProductEx(", "Removing 1.8.0_65-b17"], "installed": True},
    # The removal comes after the verification, with its records, just before the Windows Installer.
    {"name": "safety-reinstall-removes-after-verification", "install_before": [SAME_BUILD], "args": ["/s"],
     "exit": 0, "installed": True,
     "order": ["To remove once the new packages are verified: 1.8.0_65-b17", "Downloading finished",
               "Verify integrity of", "Removing 1.8.0_65-b17 (" + RUNTIME_32 + ") of the release being installed",
               "MsiConfigureProductEx(" + RUNTIME_32, "MsiInstallProduct(", ") succeeded", "Wrapper exit code: 0"]},
    # No browser engine that can show the pages (Wine's own control cannot open them): the classic box asks.
    {"name": "safety-welcome-not-shown-yes", "args": [], "display": True, "answers": "6,1", "exit": 0,
     "installed": True,
     "log": ["The Welcome page could not be shown: ", "Message box answered by script with 6",
             "caption 'Warning - Quill Installer'", "Install Quill with the default choices?",
             "The user chose to install with the default choices.", "MsiInstallProduct("],
     "not_in_log": ["The user cancelled from Welcome dialog."]},
    {"name": "safety-welcome-not-shown-no", "args": [], "display": True, "answers": "7", "exit": -65,
     "installed": False,
     "log": ["The Welcome page could not be shown: ", "The user declined to install with the default choices.",
             "Wrapper exit code: -65"],
     "not_in_log": ["MsiInstallProduct(", "The user cancelled from Welcome dialog."]},
    {"name": "safety-welcome-not-shown-german", "args": [], "display": True, "answers": "7", "exit": -65,
     "env": {"LC_ALL": "de_DE.UTF-8"}, "log": ["Quill mit den Standardeinstellungen installieren?"]},
    # A folder that cannot be passed whole ends the run before anything is touched.
    {"name": "safety-folder-too-long", "install_before": [SAME_BUILD], "args": ["/s", "COUNTRYOVERRIDE=DE", "INSTALLDIR=" + LONG_FOLDER, LONG_OPTIONS],
     "exit": -80, "installed": True, "no_maker_folder": True, "no_country": True,
     "log": ["refused: the Windows Installer command line would exceed 2047 characters",
             "The installation folder cannot be passed to the Windows Installer; the run ends before anything "
             "is changed."],
     "not_in_log": ["Downloading", "MsiConfigureProductEx(", "MsiInstallProduct(", "Removing "]},
    # Early ends leave none of the run's folders.
    {"name": "safety-document-not-found", "args": ["/s"], "faults": {DOCUMENT: {"status": 404}}, "exit": -1,
     "no_maker_folder": True},
    {"name": "safety-connection-refused", "args": ["/s", "/installurl=https://localhost:9/qvm/installer-config.xml"],
     "exit": -1, "no_maker_folder": True},
    {"name": "safety-document-server-says-nothing", "args": ["/s"], "faults": {DOCUMENT: {"silent": 400}},
     "exit": -1, "no_maker_folder": True},
]


def maker_folders(prefix):
    return list(prefix.path.glob("drive_c/users/*/AppData/LocalLow/Corvane"))


def run(world, scenario):
    with harness.Prefix.clone(world, scenario["name"], display=scenario.get("display", False)) as prefix, \
            harness.Site.start(world, faults=scenario.get("faults")) as site:
        for package in scenario.get("install_before", []):
            seeded = prefix.install(world.msi / package)
            if seeded.exit_code not in (0, 3010):
                raise harness.HarnessError(f"seeding {package} failed with {seeded.exit_code}")
        prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
        env = {"QUILL_TEST_MESSAGEBOX_ANSWERS": scenario.get("answers", "1"), **scenario.get("env", {})}
        result = prefix.run([harness.windows_path(INSTALLER)] + scenario["args"], timeout=300, extra_env=env)
        products = [p for p in prefix.installed_products() if p.get("ProductCode") == RUNTIME_32]
        country = prefix.reg_value(POLICY, "Country", view=32)
        return result, prefix.installer_log() or "", products, maker_folders(prefix), country


class RunSafetyScenarios(unittest.TestCase):
    maxDiff = None

    def test_table(self):
        self.assertTrue(INSTALLER, "the installer's path is the first argument")
        world = harness.World.from_environment()
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            results = list(pool.map(lambda scenario: run(world, scenario), SCENARIOS))
        for scenario, (result, log, products, folders, country) in zip(SCENARIOS, results):
            with self.subTest(scenario["name"]):
                self.assertEqual(result.exit_code, scenario["exit"], log[-3000:])
                harness.assert_log_texts(self, log, scenario)
                if "installed" in scenario:
                    self.assertEqual(bool(products), scenario["installed"], products)
                if scenario.get("no_maker_folder"):
                    self.assertEqual(folders, [], "the run's folders are gone")
                if scenario.get("no_country"):
                    self.assertIsNone(country, "COUNTRYOVERRIDE was not stored")

    def test_a_cancelled_download_keeps_the_build(self):
        """The user cancels the download dialog over an installed build of the own release: -65, and the build
        is still installed."""
        world = harness.World.from_environment()
        with harness.Prefix.clone(world, "safety-cancelled-download", display=True) as prefix, \
                harness.PageHost.start(harness.PRESS_THROUGH) as pages, \
                harness.Site.start(world, faults={PACKAGE: {"throttle": 1000}}) as site, \
                concurrent.futures.ThreadPoolExecutor(max_workers=1) as pool:
            seeded = prefix.install(world.msi / SAME_BUILD)
            self.assertIn(seeded.exit_code, (0, 3010))
            prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
            env = {"QUILL_TEST_MESSAGEBOX_ANSWERS": "1", **pages.env}
            run = pool.submit(prefix.run, [harness.windows_path(INSTALLER)], timeout=600, extra_env=env)
            self.assertEqual(prefix.window_tool("wait", DOWNLOAD, "120000")[0], 0)
            self.assertEqual(prefix.window_tool("close", DOWNLOAD)[0], 0)
            result = run.result(timeout=300)
            log = prefix.installer_log() or ""
            self.assertEqual(result.exit_code, -65, log[-3000:])
            self.assertIn("Download Cancelled by User", log)
            self.assertNotIn("MsiConfigureProductEx(", log)
            products = [p for p in prefix.installed_products() if p.get("ProductCode") == RUNTIME_32]
            self.assertTrue(products, "the installed build is still there")

    def test_a_run_after_a_killed_one_leaves_no_folder(self):
        """A run killed in the middle of its download leaves its folders; the next run, which ends early,
        takes them away with its own."""
        world = harness.World.from_environment()
        with harness.Prefix.clone(world, "safety-after-a-kill") as prefix, \
                harness.Site.start(world, faults={PACKAGE: {"throttle": 10000}}) as site:
            prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
            pattern = str(prefix.path / "drive_c" / "users" / "*" / "AppData" / "LocalLow" / "Corvane" / "Quill" /
                          "*" / "mrx*")
            process = subprocess.Popen(["wine", harness.windows_path(INSTALLER), "/s"], env=prefix.env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + 120
                # Once the package's decoding has begun, its partial files are the process's own.
                while time.monotonic() < deadline and not glob.glob(pattern + ".tmp.out"):
                    self.assertIsNone(process.poll(), "the run ended before its package arrived")
                    time.sleep(0.1)
            finally:
                process.kill()
                process.wait(timeout=60)
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and glob.glob(pattern):
                time.sleep(0.1)
            self.assertTrue(maker_folders(prefix), "the killed run left its folders")
            run = prefix.run([harness.windows_path(INSTALLER), "/s",
                              "/installurl=https://localhost:9/qvm/installer-config.xml"], timeout=300)
            self.assertEqual(run.exit_code, -1)
            left = [str(p.relative_to(prefix.path)) for p in prefix.path.glob("drive_c/users/*/AppData/LocalLow/Corvane/**/*")]
            self.assertEqual(maker_folders(prefix), [], f"the next run took the killed run's folders away: {left}")

    def test_a_linked_maker_folder_keeps_what_it_points_at(self):
        """LocalLow\\Corvane, which a sandboxed process may replace, is a link to another program's folder that
        holds a Quill tree of its own before a run that ends early, which deletes the work folders it owns:
        nothing in that folder goes, a WARNING names the path, and the exit code is the one the run gives
        without the link. Under Wine a host symbolic link stands in for the junction Windows would show. The
        second row's tree is laid out as a killed run leaves its folders."""
        world = harness.World.from_environment()
        rows = [
            ("safety-linked-maker-document-not-found", {DOCUMENT: {"status": 404}}, [],
             {"Quill/qvm1.8.0_65/keep.txt": "keep", "Quill/AU/au.txt": "au", "Quill/other/settings.txt": "s"},
             ["Quill/empty"]),
            ("safety-linked-maker-after-a-kill", None, ["/installurl=https://localhost:9/qvm/installer-config.xml"],
             {"Quill/qvm1.8.0_65/keep.txt": "keep", "Quill/QUILL_RUN_FOLDER": "",
              "Quill/qvm1.8.0_65/mrx1234.tmp": "partial", "Quill/qvm1.8.0_65/mrx1234.tmp.out": "decoded"},
             ["Quill/AU"]),
        ]
        for name, faults, args, files, folders in rows:
            with self.subTest(name), harness.Prefix.clone(world, name) as prefix, \
                    harness.Site.start(world, faults=faults) as site:
                prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
                victim = prefix.unix_path(r"C:\VictimApp")
                for relative, text in files.items():
                    (victim / relative).parent.mkdir(parents=True, exist_ok=True)
                    (victim / relative).write_text(text)
                for relative in folders:
                    (victim / relative).mkdir(parents=True, exist_ok=True)
                users = [folder for folder in (prefix.path / "drive_c" / "users").iterdir()
                         if (folder / "AppData").is_dir() and folder.name != "Public"]
                self.assertEqual(len(users), 1, users)
                local_low = users[0] / "AppData" / "LocalLow"
                local_low.mkdir(parents=True, exist_ok=True)
                (local_low / "Corvane").symlink_to(victim, target_is_directory=True)
                result = prefix.run([harness.windows_path(INSTALLER), "/s"] + args, timeout=300)
                log = prefix.installer_log() or ""
                self.assertEqual(result.exit_code, -1, log[-3000:])
                for relative, text in files.items():
                    self.assertEqual((victim / relative).read_text(), text, relative)
                for relative in folders:
                    self.assertTrue((victim / relative).is_dir(), relative)
                self.assertRegex(log, r"WARNING: Not deleting \[[^\]\r\n]*\\Corvane\\Quill\\qvm1\.8\.0_65\]: "
                                      r"\[[^\]\r\n]*\\LocalLow\\Corvane\] on its path is a link")
                self.assertTrue((local_low / "Corvane").is_symlink(), "the link itself is left")


if __name__ == "__main__":
    unittest.main()
