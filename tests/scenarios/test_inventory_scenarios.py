"""Scenarios of the installed-runtime inventory and the reinstall decisions under Wine: fixture packages are
installed through msiexec in a fresh prefix, then the installer runs against the local distribution site."""
import concurrent.futures
import os
import sys
import unittest

import harness

INSTALLER = sys.argv.pop(1) if len(sys.argv) > 1 else None
ONLY = [name for name in os.environ.get("QTW_SCENARIOS", "").split(",") if name]

RUNTIME_32 = "{5E81B3C7-2A6D-4F19-9C02-6B32180065F0}"  # every 32-bit 1.8.0_65 fixture but the remapped one
RUNTIME_64 = "{5E81B3C7-2A6D-4F19-9C02-6B64180065F0}"
PRODUCT_KEY = r"HKLM\Software\Quillworks\Quill Runtime Environment\1.8.0_65\MSI"
NEWER_BUILD = ["Same version newer build QVM exists on the system",
               # Two blanks: the record's text as peers know it.
               "A newer QVM  build already exists. Exit install"]

SCENARIOS = [
    {"name": "newer-build-silent", "install_before": ["qvm1.8.0_65-b18full.msi"], "args": ["/s"], "exit": 0,
     "log": NEWER_BUILD, "not_in_log": ["Message box", "MsiInstallProduct(", "MsiConfigureProductEx(", "Downloading"],
     "products": {RUNTIME_32: "1.8.0_65-b18"}},
    {"name": "newer-build-interactive", "install_before": ["qvm1.8.0_65-b18full.msi"], "args": [], "exit": 0,
     "log": NEWER_BUILD + ["Message box answered by script with 1",
                           "caption 'A Newer Version of this Product Already Exists'",
                           "A newer build of this version of Quill already exists on your system."],
     "order": ["Message box answered by script", "Same version newer build QVM exists on the system"],
     "not_in_log": ["MsiInstallProduct("], "products": {RUNTIME_32: "1.8.0_65-b18"}},
    {"name": "newer-build-interactive-german", "install_before": ["qvm1.8.0_65-b18full.msi"], "args": [], "exit": 0,
     "env": {"LC_ALL": "de_DE.UTF-8"},
     "log": NEWER_BUILD + ["caption 'Eine neuere Version dieses Produkts ist bereits vorhanden'"]},
    {"name": "static-build-without-static", "install_before": ["qvm1.8.0_65full-static.msi"], "args": ["/s"], "exit": -1,
     "log": ["Same version static QVM exists on the system"],
     "not_in_log": ["Message box", "MsiInstallProduct(", "MsiConfigureProductEx(", "Wrapper exit code"],
     "mode_after": "S"},
    {"name": "static-build-removed-with-static", "install_before": ["qvm1.8.0_65full-static.msi"],
     "args": ["/s", "STATIC=1"], "exit": 0,
     # Removed once the download is verified, just before the installation, each removal with the Windows
     # Installer's answer.
     "order": ["Downloading finished", "Removing 1.8.0_65-b17 (" + RUNTIME_32 + ")", "MsiConfigureProductEx(" + RUNTIME_32,
               ") succeeded", "MsiInstallProduct(", ") succeeded", "Wrapper exit code: 0"],
     "not_in_log": ["Message box", "Same version static QVM"], "products": {RUNTIME_32: "1.8.0_65-b17"},
     "mode_after": None},
    {"name": "same-build-reinstalled", "install_before": ["qvm1.8.0_65full.msi"], "args": ["/s"], "exit": 0,
     "order": ["Old QVM found: 1.8.0_65-b17", "Downloading finished", "Removing 1.8.0_65-b17 (" + RUNTIME_32 + ")",
               "MsiConfigureProductEx(" + RUNTIME_32, ") succeeded", "MsiInstallProduct(", ") succeeded",
               # The installed product, described from the package the run installed.
               "Entering QuillEnvironment::fromMsi",
               "InstalledQuill(1.8.0_65-b17|1.8.0_65-b17|QVM|32bit|C:\\Program Files (x86)\\Quill\\qvm1.8.0_65|"
               + RUNTIME_32 + "|10)", "Wrapper exit code: 0"],
     "not_in_log": ["Message box", "No matching Quill found"], "products": {RUNTIME_32: "1.8.0_65-b17"}},
    {"name": "family-upgrade", "install_before": ["qvm1.7.0_80full.msi"], "args": ["/s"], "exit": 0,
     "log": ["This is a Family Upgrade install", "Old QVM found: 1.7.0_80-b15"],
     "not_in_log": ["MsiConfigureProductEx("]},
    {"name": "newer-family-is-no-family-upgrade", "install_before": ["qvm9.0.1.msi"], "args": ["/s"], "exit": 0,
     "log": ["Wrapper exit code: 0"], "not_in_log": ["This is a Family Upgrade install", "MsiConfigureProductEx("]},
    {"name": "newer-build-only-for-64-bit", "install_before": ["qvm1.8.0_65-b18full64.msi"], "args": ["/s"], "exit": 0,
     "log": ["MsiInstallProduct(", ") succeeded", "No Old QVM Version found"],
     "not_in_log": ["Same version newer build", "MsiConfigureProductEx(", "Removing "],
     "products": {RUNTIME_32: "1.8.0_65-b17", RUNTIME_64: "1.8.0_65-b18"}},
    {"name": "old-version-is-the-newest", "install_before": ["qvm1.8.0_51full.msi", "qvm1.8.0_45full-icon.msi"],
     "args": ["/s", "-download"], "exit": 0, "log": ["Old QVM found: 1.8.0_51-b16"]},
    {"name": "install-folder-with-blanks", "args": ["/s", r"INSTALLDIR=C:\Quill Test\qvm"], "exit": 0,
     "log": [' INSTALLDIR="C:\\Quill Test\\qvm" ', "szInstallerOptions = "],
     "products": {RUNTIME_32: "1.8.0_65-b17"}, "location": (RUNTIME_32, "C:\\Quill Test\\qvm\\")},
    # The Windows Installer takes the folder in the ANSI code page: the files land in the folder named,
    # not in one named by its UTF-8 bytes ("C:\\GrÃ¼ÃŸe").
    {"name": "install-folder-beyond-ascii", "args": ["/s", "INSTALLDIR=C:\\Gr\u00fc\u00dfe"], "exit": 0,
     "read_files": ["C:\\Gr\u00fc\u00dfe\\bin\\quill.exe", "C:\\Gr\u00c3\u00bc\u00c3\u0178e\\bin\\quill.exe"],
     "present": ["C:\\Gr\u00fc\u00dfe\\bin\\quill.exe"], "products": {RUNTIME_32: "1.8.0_65-b17"}},
    # The option loader refuses a folder with a double quote, on the command line as in a configuration file,
    # before the folder could reach the Windows Installer's command line.
    {"name": "install-folder-with-a-quote", "args": ["/s", 'INSTALLDIR=C:\\a" REBOOT=Force "x'], "exit": -80,
     "log": ['Loading arg INSTALLDIR=C:\\a" REBOOT=Force "x failed with 313'],
     "not_in_log": ["Downloading", "MsiInstallProduct(", "Wrapper exit code"], "products": {RUNTIME_32: None}},
    {"name": "install-folder-with-a-quote-in-the-configuration-file", "args": ["/s", r"INSTALLCFG=C:\qvm-install.cfg"],
     "files": {r"C:\qvm-install.cfg": 'INSTALLDIR=C:\\a" REBOOT=Force "x\r\n'}, "exit": -80,
     "log": ["is malformed in line 1"], "not_in_log": ["Downloading", "MsiInstallProduct("],
     "products": {RUNTIME_32: None}},
]


def run(world, scenario):
    seeded = dict(scenario)
    seeded["command"] = [harness.windows_path(INSTALLER)] + scenario["args"]
    seeded["install_before"] = [world.msi / name for name in scenario.get("install_before", [])]
    seeded["registry"] = [(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", "{config_url}", None, 32)]
    # Any message box is answered by script and so leaves a record that a scenario can look for.
    seeded["env"] = {"QUILL_TEST_MESSAGEBOX_ANSWERS": "1", **scenario.get("env", {})}
    seeded["read_registry"] = [(PRODUCT_KEY, 32)]
    seeded["timeout"] = 300
    if "/s" not in scenario["args"]:
        seeded["pages"] = harness.PRESS_THROUGH
    return harness.run_scenario(world, seeded)


class InventoryScenarios(unittest.TestCase):
    maxDiff = None

    def test_table(self):
        self.assertTrue(INSTALLER, "the installer's path is the first argument")
        world = harness.World.from_environment()
        # Each scenario has its own prefix, wineserver and site: a few run side by side.
        # QTW_SCENARIOS="name,name" runs only those (for working on a few).
        chosen = [s for s in SCENARIOS if not ONLY or s["name"] in ONLY]
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            results = list(pool.map(lambda scenario: run(world, scenario), chosen))
        for scenario, result in zip(chosen, results):
            with self.subTest(scenario["name"]):
                log = result.log
                self.assertEqual(result.run.exit_code, scenario["exit"], log[-3000:])
                harness.assert_log_texts(self, log, scenario)
                products = {p["ProductCode"]: p for p in result.products}
                for code, full_version in scenario.get("products", {}).items():
                    if full_version is None:
                        self.assertNotIn(code, products)
                    else:
                        self.assertIn(code, products, list(products))
                        self.assertEqual(products[code]["FullVersion"], full_version)
                if "location" in scenario:
                    code, location = scenario["location"]
                    self.assertEqual(products[code]["InstallLocation"], location)
                for path in scenario.get("read_files", []):
                    self.assertEqual(result.files[path] is not None, path in scenario.get("present", []), path)
                if "mode_after" in scenario:
                    values = result.registry[(PRODUCT_KEY, 32)] or {}
                    self.assertEqual(values.get("MODE"), scenario["mode_after"], values)


if __name__ == "__main__":
    unittest.main()
