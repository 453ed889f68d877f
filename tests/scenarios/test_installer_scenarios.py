"""Scenarios of the installer under Wine: each row is one run in a fresh copy of the test prefix, against
the local distribution site, with its exit code (all 32 bits) and what the log must hold."""
import contextlib
import pathlib
import re
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ElementTree

import harness

INSTALLER = sys.argv.pop(1) if len(sys.argv) > 1 else None
HOLDER = sys.argv.pop(1) if len(sys.argv) > 1 else None

RECORD = re.compile(
    r"\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3}, QuillOnlineSetup\.exe \(PID: \d+, TID: \d+\), "
    r"[^:\]]+:\d+ \([^)]*(?:\)[^)\]]*)*\)\]\r\n\t(TRACE|INFO|WARNING|ERROR): [^\r\n]*(?:\r\n(?!\[)[^\r\n]*)*\r\n")

SCENARIOS = [
    {"name": "usage-silent", "args": ["/s", "/h"], "exit": -2,
     "log": ["Wrapper exit code: -2"], "last": "Wrapper exit code: -2", "not_in_log": ["Message box"]},
    {"name": "usage-interactive", "args": ["/h"], "exit": -2, "env": {"QUILL_TEST_MESSAGEBOX_ANSWERS": "1"},
     "log": ["Message box answered by script with 1", "caption 'Error - Quill Installer'", "Usage: "],
     "last": "Wrapper exit code: -2"},
    {"name": "usage-german", "args": ["/h"], "exit": -2,
     "env": {"QUILL_TEST_MESSAGEBOX_ANSWERS": "1", "LC_ALL": "de_DE.UTF-8"},
     "log": ["caption 'Fehler - Quill-Installationsprogramm'"], "last": "Wrapper exit code: -2"},
    {"name": "unknown-argument", "args": ["/s", "/bogus"], "exit": -80,
     "log": ["arg /bogus is not supported", "Error occurred while loading configuration settings. Exiting installer."],
     "not_in_log": ["Message box", "Wrapper exit code"]},
    {"name": "install-configuration-file", "args": ["/s", r"INSTALLCFG=C:\qvm-install.cfg"], "exit": 0,
     "files": {r"C:\qvm-install.cfg": "INSTALLDIR=C:\\Quill\\custom\r\nAUTO_UPDATE=0\r\n"},
     "log": ["Working config", r"INSTALLDIR = C:\Quill\custom", "AUTO_UPDATE = 0"],
     "not_in_log": ["Message box"], "last": "Wrapper exit code: 0"},
    {"name": "download-only", "args": ["/s", "-download"], "exit": 0,
     "log": ["Downloading finished"], "not_in_log": ["ExecuteInstallation", "Wrapper exit code", "Message box"]},
    {"name": "download-only-checks-the-digest", "args": ["/s", "-download"], "exit": -63,
     "faults": {"/qvm/qvm1.8.0_65full.msi": {"corrupt": True}},
     "log": ["!IsFileDownloaded"], "not_in_log": ["ExecuteInstallation", "Message box"]},
    {"name": "transfer-breaks-off", "args": ["/s"], "exit": -62,
     "faults": {"/qvm/qvm1.8.0_65full.msi": {"drop_after": 20000, "throttle": 200000, "no_ranges": True}},
     "log": ["Download failed: from=https://localhost:", "qvm1.8.0_65full.msi, to="],
     "not_in_log": ["ExecuteInstallation", "Message box"], "last": "Wrapper exit code: -62"},
    {"name": "corrupted-byte", "args": ["/s"], "exit": -63,
     "faults": {"/qvm/qvm1.8.0_65full.msi": {"corrupt": True}},
     "log": ["!IsFileDownloaded"], "not_in_log": ["ExecuteInstallation"], "last": "Wrapper exit code: -63"},
    {"name": "configuration-does-not-parse", "args": ["/s"], "exit": -62,
     "document_file": "<quill-update><information", "log": ["Invalid configuration file syntax: from=https://localhost:"],
     "not_in_log": ["ExecuteInstallation"], "last": "Wrapper exit code: -62"},
    {"name": "configuration-does-not-parse-interactive", "args": [], "exit": -63, "pages": harness.PRESS_THROUGH,
     "document_file": "<quill-update><information",
     "log": ["Message box answered by script with 1", "caption 'Error - Quill Installer'",
             "Invalid configuration file syntax: from=https://localhost:"],
     "not_in_log": ["ExecuteInstallation"], "last": "Wrapper exit code: -63"},
    {"name": "configuration-unreachable", "args": ["/s", "/installurl=https://localhost:9/qvm/installer-config.xml"],
     "exit": -1, "not_in_log": ["Downloading finished", "Wrapper exit code"]},
    {"name": "silent-install-from-the-site", "args": ["/s"], "exit": 0,
     "log": ["Downloading finished", "Verify integrity of", "MsiInstallProduct(", ") succeeded"],
     "not_in_log": ["Message box"], "last": "Wrapper exit code: 0", "installed": "1.8.0_65"},
    {"name": "installation-fails", "args": ["/s"], "exit": 1603,
     "registry": [(r"HKCU\Software\QuillTestWorld\Package", "Behaviour", "fail")],
     "log": ["MsiInstallProduct(", "failed"], "not_in_log": ["Message box"], "last": "Wrapper exit code: 1603",
     "installed": None},
    # A restart the package asks for counts as success; the log keeps the Windows Installer's answer.
    {"name": "installation-needs-a-restart", "args": ["/s"], "exit": 0,
     "registry": [(r"HKCU\Software\QuillTestWorld\Package", "Behaviour", "reboot")],
     "log": ["MsiInstallProduct(", "succeeded [3010]"], "last": "Wrapper exit code: 0", "installed": "1.8.0_65"},
    {"name": "silent-walk", "args": ["/s"], "exit": 0,
     "log": ["Wrapper exit code: 0", "No Old QVM Version found"], "last": "Wrapper exit code: 0",
     "not_in_log": ["Message box"]},
]


class InstallerScenarios(unittest.TestCase):
    maxDiff = None

    def test_table(self):
        self.assertTrue(INSTALLER, "the installer's path is the first argument")
        world = harness.World.from_environment()
        installer = harness.windows_path(INSTALLER)
        for scenario in SCENARIOS:
            document_file = None
            if "document_file" in scenario:
                document_file = pathlib.Path(tempfile.mkdtemp()) / "document.xml"
                document_file.write_text(scenario["document_file"])
            interactive = "pages" in scenario
            with self.subTest(scenario["name"]), \
                    harness.Prefix.clone(world, scenario["name"], display=interactive) as prefix, \
                    (harness.PageHost.start(scenario["pages"]) if interactive else contextlib.nullcontext()) as pages, \
                    harness.Site.start(world, faults=scenario.get("faults"), document_file=document_file) as site:
                prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
                for path, text in scenario.get("files", {}).items():
                    prefix.write_file(path, text)
                for key, name, value in scenario.get("registry", []):
                    prefix.reg_add(key, name, value)
                # Any message box is answered by script and so leaves a record that a scenario can forbid.
                env = {"QUILL_TEST_MESSAGEBOX_ANSWERS": "1", **scenario.get("env", {}), **(pages.env if pages else {})}
                run = prefix.run([installer] + scenario["args"], timeout=300, extra_env=env)
                # The log as stored, line ends included.
                logs = [folder / "qusched.log" for folder in prefix.temp_dirs() if (folder / "qusched.log").exists()]
                log = logs[0].read_bytes().decode("cp1252", errors="replace") if logs else ""
                result = harness.ScenarioResult(run, log, site.pings(), site.requests(), [], [], {}, {})
                log = result.log
                self.assertEqual(result.run.exit_code, scenario["exit"], log[-3000:])
                # Every byte of the log belongs to a well-formed record.
                records = list(RECORD.finditer(log))
                self.assertTrue(records, log[-2000:])
                self.assertEqual(sum(len(m.group(0)) for m in records), len(log), log[-2000:])
                for text in scenario.get("log", []):
                    self.assertIn(text, log)
                for text in scenario.get("not_in_log", []):
                    self.assertNotIn(text, log)
                if "installed" in scenario:
                    versions = [p.get("FullVersion") or p.get("version") or str(p) for p in prefix.installed_products()]
                    found = any(scenario["installed"] in text for text in versions) if scenario["installed"] else False
                    self.assertEqual(found, bool(scenario["installed"]), versions)
                if "last" in scenario:
                    self.assertTrue(records[-1].group(0).rstrip("\r\n").endswith(scenario["last"]),
                                    records[-1].group(0))

    def test_install_status_is_cleared_and_the_flag_released(self):
        world = harness.World.from_environment()
        with harness.Prefix.clone(world, "state-cleared") as prefix, harness.Site.start(world) as site:
            prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
            prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallStatus", ",;s300|1;;;event7=1", view=32)
            run = prefix.run([harness.windows_path(INSTALLER), "/s"], timeout=300)
            self.assertEqual(run.exit_code, 0)
            self.assertIsNone(prefix.reg_value(r"HKLM\SOFTWARE\Quillworks", "InstallStatus", view=32))
            flags = list(prefix.path.glob("drive_c/users/*/AppData/LocalLow/Corvane/Quill/QUILL_INSTALL_FLAG"))
            self.assertEqual(flags, [], "the flag file is gone after the run")

    def test_a_link_in_the_work_folders_leaves_what_it_points_at(self):
        # A link planted in the work folders, which a sandboxed process may write, pointing at another
        # program's folder: the clean-up at the end of the run removes nothing there. Under Wine a host
        # symbolic link stands in for the junction that Windows would show.
        world = harness.World.from_environment()
        with harness.Prefix.clone(world, "linked-work-folder") as prefix, harness.Site.start(world) as site:
            prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
            victim = prefix.unix_path(r"C:\VictimApp")
            (victim / "bin").mkdir(parents=True)
            (victim / "app.txt").write_text("app")
            (victim / "bin" / "tool.txt").write_text("tool")
            users = [folder for folder in (prefix.path / "drive_c" / "users").iterdir()
                     if (folder / "AppData").is_dir() and folder.name != "Public"]
            self.assertEqual(len(users), 1, users)
            planted = users[0] / "AppData" / "LocalLow" / "Corvane" / "Quill" / "AU" / "planted"
            planted.parent.mkdir(parents=True)
            planted.symlink_to(victim, target_is_directory=True)
            run = prefix.run([harness.windows_path(INSTALLER), "/s"], timeout=300)
            log = prefix.installer_log()
            self.assertEqual(run.exit_code, 0, log[-3000:])
            self.assertEqual((victim / "app.txt").read_text(), "app")
            self.assertEqual((victim / "bin" / "tool.txt").read_text(), "tool")
            self.assertIn("Not deleting [", log)

    def test_checked_packages_are_installed_from_the_staging_folder(self):
        """The work folder is the user's; once checked, each package is copied from its hold into a folder
        of the administrators' under the system's temporary folder, and only that copy is installed. The
        folder is gone after the run."""
        world = harness.World.from_environment()
        with harness.Prefix.clone(world, "staged-packages") as prefix, harness.Site.start(world) as site:
            prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
            run = prefix.run([harness.windows_path(INSTALLER), "/s"], timeout=300)
            log = prefix.installer_log() or ""
            self.assertEqual(run.exit_code, 0, log[-3000:])
            staged = re.search(r"Staged [^\r\n]*\\LocalLow\\Corvane\\Quill\\qvm1\.8\.0_65\\qvm1\.8\.0_65full\.msi as "
                               r"(C:\\windows\\Temp\\qst[0-9a-f]{32})\\qvm1\.8\.0_65full\.msi", log, re.IGNORECASE)
            self.assertTrue(staged, log[-3000:])
            folder = staged.group(1)
            self.assertIn(f"MsiInstallProduct({folder}\\qvm1.8.0_65full.msi, ", log)
            self.assertRegex(log, r"Staged [^\r\n]*\\au\.msi as " + re.escape(folder) + r"\\au\.msi")
            self.assertNotIn("MsiInstallProduct(C:\\users", log)
            versions = [p.get("FullVersion") or p.get("version") or str(p) for p in prefix.installed_products()]
            self.assertTrue(any("1.8.0_65" in text for text in versions), versions)
            self.assertEqual(list(prefix.path.glob("drive_c/windows/temp/qst*")), [], "the staging folder is removed")

    def test_a_work_folder_re_pointed_during_the_installation_installs_what_was_checked(self):
        """While the runtime package installs, someone re-points LocalLow\\Corvane at a folder of their own
        that holds other packages under the checked files' names (a test world fixture as au.msi, an older
        runtime as the runtime package). The auto-update package, installed after that, must still be the
        checked one: the Windows Installer is handed the staged copy, never a path through LocalLow. On
        Windows a sandboxed process may delete and recreate a junction there while files under it are open;
        under Wine a host symbolic link stands in for the junction."""
        world = harness.World.from_environment()
        with harness.Prefix.clone(world, "re-pointed-work-folder") as prefix, harness.Site.start(world) as site:
            prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
            # Each of the runtime package's eight progress steps takes 1 s: the swap lands while it runs.
            prefix.reg_add(r"HKCU\Software\QuillTestWorld\Package", "StepMs", 1000)
            users = [folder for folder in (prefix.path / "drive_c" / "users").iterdir()
                     if (folder / "AppData").is_dir() and folder.name != "Public"]
            self.assertEqual(len(users), 1, users)
            local_low = users[0] / "AppData" / "LocalLow"
            planted = local_low / "Planted" / "Quill" / "qvm1.8.0_65"
            planted.mkdir(parents=True)
            (planted / "au.msi").write_bytes((world.msi / "au-2.6.0.12.msi").read_bytes())
            (planted / "qvm1.8.0_65full.msi").write_bytes((world.msi / "qvm1.8.0_51full.msi").read_bytes())
            outcome = {}
            runner = threading.Thread(target=lambda: outcome.update(
                run=prefix.run([harness.windows_path(INSTALLER), "/s"], timeout=300)))
            runner.start()
            swapped = False
            deadline = time.time() + 240
            while runner.is_alive() and time.time() < deadline and not swapped:
                if "package progress operation=4 state=1" in "\n".join(prefix.fixture_calls()):
                    (local_low / "Corvane").rename(local_low / "Corvane.moved")
                    (local_low / "Corvane").symlink_to(local_low / "Planted", target_is_directory=True)
                    swapped = True
                time.sleep(0.05)
            runner.join(300)
            log = prefix.installer_log() or ""
            self.assertTrue(swapped, "the runtime package's installation was never seen: " + log[-3000:])
            self.assertEqual(outcome["run"].exit_code, 0, log[-3000:])
            self.assertIn("package result=success", prefix.fixture_calls())
            # The swap came before the auto-update package was handed over, and it was the staged copy.
            self.assertRegex(log, r"MsiInstallProduct\(C:\\windows\\Temp\\qst[0-9a-f]{32}\\au\.msi, ")
            products = {p["ProductCode"]: p.get("VersionString") for p in prefix.installed_products()}
            self.assertEqual(products.get("{4A033B9E-58C1-4A6D-9E72-5F27487A7C3E}"), "2.8.65.17", products)
            self.assertEqual([code for code, version in products.items() if version and version.startswith("8.0.510")],
                             [], "the planted runtime was not installed")
            # The clean-up at the end deletes the work folders by their path through LocalLow\\Corvane, which
            # is the link now: what the link points at stays, and the WARNING names the path.
            self.assertEqual(sorted(path.name for path in planted.iterdir()), ["au.msi", "qvm1.8.0_65full.msi"])
            self.assertRegex(log, r"WARNING: Not deleting \[[^\]\r\n]*\\Corvane\\Quill\\qvm1\.8\.0_65\]: "
                                  r"\[[^\]\r\n]*\\LocalLow\\Corvane\] on its path is a link")

    def test_credentials_in_the_address_never_reach_the_log(self):
        # An administrator's address with a user and password, and a package transfer that breaks off:
        # the failure is logged and reported, the password nowhere.
        world = harness.World.from_environment()
        faults = {"/qvm/qvm1.8.0_65full.msi": {"drop_after": 20000, "throttle": 200000, "no_ranges": True}}
        with harness.Prefix.clone(world, "credentials") as prefix, harness.Site.start(world, faults=faults) as site:
            address = site.config_url.replace("https://", "https://user:secret@", 1)
            run = prefix.run([harness.windows_path(INSTALLER), "/s", "/installurl=" + address], timeout=300,
                             extra_env={"QUILL_TEST_MESSAGEBOX_ANSWERS": "1"})
            logs = [f / "qusched.log" for f in prefix.temp_dirs() if (f / "qusched.log").exists()]
            log = logs[0].read_text(encoding="cp1252", errors="replace")
            self.assertEqual(run.exit_code, -62, log[-3000:])
            self.assertNotIn("secret", log)
            self.assertIn("/installurl = " + site.config_url, log)
            self.assertIn("Download failed: from=https://localhost:", log)
            # The failure ping of the download phase reached the document's post-status address and
            # names the download's error.
            pings = site.pings()
            self.assertEqual([p["path"] for p in pings], ["/ping"])
            root = ElementTree.fromstring(pings[0]["body"].encode("utf-8"))
            self.assertEqual(root.findtext("products"), ";qvm|-62~32bit")
            self.assertEqual(root.findtext("evar24"), "713")
            self.assertNotIn("secret", pings[0]["body"])

    def test_deployment_settings_of_the_installed_runtime(self):
        # Updates switched off: the new runtime's deployment library turns its expiration check off; the
        # dynamic baseline switched off: its deployment configuration gets an empty baseline address.
        world = harness.World.from_environment()
        with harness.Prefix.clone(world, "deployment-settings") as prefix, harness.Site.start(world) as site:
            prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
            run = prefix.run([harness.windows_path(INSTALLER), "/s", "AUTO_UPDATE=0", "DYNAMICBASELINEOFF=1"],
                             timeout=300)
            logs = [f / "qusched.log" for f in prefix.temp_dirs() if (f / "qusched.log").exists()]
            log = logs[0].read_text(encoding="cp1252", errors="replace")
            self.assertEqual(run.exit_code, 0, log[-3000:])
            calls = [c for c in prefix.fixture_calls() if c.startswith("deploy ")]
            self.assertTrue(any("query=systemConfig size=52 fixed=4,2 flags=1 period=0 "
                                "text=deployment.expiration.check.enabled false" in c for c in calls), calls)
            self.assertIn("DeployLibLoader::turnOffSecurityBaselineCheck() succeed", log)
            files = list(prefix.path.glob("drive_c/Program Files*/Quill/*/lib/deployment.properties"))
            self.assertEqual(len(files), 1, log[-3000:])
            self.assertEqual(files[0].read_bytes(), b"deployment.baseline.url=\r\n")
            self.assertIn("Deployment configuration file created at: ", log)

    def test_second_installer_leaves_the_first_alone(self):
        world = harness.World.from_environment()
        with harness.Prefix.clone(world, "flag-held") as prefix, harness.Site.start(world) as site:
            prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
            run = prefix.run([harness.windows_path(HOLDER), harness.windows_path(INSTALLER), "/s"], timeout=300)
            self.assertEqual(run.exit_code, 0, run.stdout + run.stderr)
            self.assertIn("exit=-1 flag_kept=1", run.stdout)
            logs = [f / "qusched.log" for f in prefix.temp_dirs() if (f / "qusched.log").exists()]
            log = logs[0].read_text(encoding="cp1252", errors="replace")
            self.assertIn("Another Quill installation is in progress. You must complete that installation before you "
                          "can run this installer.", log)
            self.assertNotIn("Wrapper exit code", log)

    def test_silent_install_reports_every_operation_and_leaves_the_mailbox_empty(self):
        """The installer's message callback reports operations 1 to 3, the package 4 to 7; a silent run
        reads none of it, and the progress controller's stop leaves the mailbox at {0, 0}."""
        world = harness.World.from_environment()
        with harness.Prefix.clone(world, "progress-mailbox") as prefix, harness.Site.start(world) as site:
            prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
            run = prefix.run([harness.windows_path(INSTALLER), "/s"], watch_mailbox=True, timeout=300)
            self.assertEqual(run.exit_code, 0, run.stdout + run.stderr)
            # The watcher samples the mailbox every 2 ms and may miss one of the installer's own reports,
            # which follow each other quickly: those are checked in the log, where each leaves a record.
            log = prefix.installer_log() or ""
            at = 0
            for operation in (1, 2, 3):
                found = log.find(f"Operation {operation} reported", at)
                self.assertGreaterEqual(found, 0, f"operation {operation} not reported in order:\n{log[-3000:]}")
                at = found
            self.assertIn(run.mailbox[0], [(1, 1), (2, 1), (3, 1)], run.mailbox)
            # The package pauses after each of its reports, so the watcher sees every one.
            expected = [(op, state) for op in range(4, 8) for state in (1, 2)]
            seen = iter(run.mailbox)
            self.assertTrue(all(report in seen for report in expected), run.mailbox)
            self.assertEqual(run.mailbox[-1], (0, 0), run.mailbox)

    def test_interactive_install_follows_the_operations(self):
        """An interactive run reads the mailbox: every operation moves the progress model, and the bar ends
        below 100 % (the completion screen follows)."""
        world = harness.World.from_environment()
        with harness.Prefix.clone(world, "progress-followed", display=True) as prefix, \
                harness.PageHost.start(harness.PRESS_THROUGH) as pages, harness.Site.start(world) as site:
            prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
            # The package's pause after each report, well above the reader's 100 ms poll.
            prefix.reg_add(r"HKCU\Software\QuillTestWorld\Package", "StepMs", 600)
            run = prefix.run([harness.windows_path(INSTALLER)], watch_mailbox=True, timeout=300,
                             extra_env={"QUILL_TEST_MESSAGEBOX_ANSWERS": "1", **pages.env})
            self.assertEqual(run.exit_code, 0, run.stdout + run.stderr + pages.log())
            log = prefix.installer_log() or ""
            expected = ["Progress reader started", "Operation 1 reported", "Operation 2 reported", "Operation 3 reported"]
            expected += [f"Operation {op} {what}" for op in range(4, 8) for what in ("started", "completed")]
            expected += ["Progress reader ended"]
            at = 0
            for text in expected:
                found = log.find(text, at)
                self.assertGreaterEqual(found, 0, f"{text!r} missing or out of order:\n{log[-4000:]}")
                at = found + len(text)
            shown = [int(p) for p in re.findall(r"Progress page set to (\d+)%", log)]
            self.assertEqual(shown, sorted(shown), shown)
            self.assertIn(96, shown)
            self.assertLess(max(shown), 100)
            self.assertEqual(run.mailbox[-1], (0, 0), run.mailbox)
            self.assertEqual(pages.pages(), ["welcome.html", "progress.html", "complete.html"], pages.log())


if __name__ == "__main__":
    unittest.main()
