#!/usr/bin/env python3
"""Installs one fixture package with msiexec /i /qn in a cloned prefix and checks what the installer's
detection reads; then removes it with msiexec /x and checks that it is gone.

usage: test_package_install.py PACKAGE_FILE (a name from packages.json); QTW_BUILD and WINEPREFIX set.
"""
import json
import pathlib
import re
import sys
import unittest
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "scenarios"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tools"))
from harness import Prefix, World  # noqa: E402
from make_package import AU_PRODUCT_CODE, describe  # noqa: E402

MANIFEST = json.loads((pathlib.Path(__file__).resolve().parent.parent / "packages.json").read_text())
PACKAGE = sys.argv.pop(1) if len(sys.argv) > 1 else ""
EXIT_CODES = {"ok": 0, "reboot": 3010, "fail": 1603}
FULL_SEQUENCE = [(op, state) for op in range(4, 8) for state in (1, 2)]
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"


def find_entry():
    for kind in ("runtimes", "autoupdate"):
        for entry in MANIFEST[kind]:
            if entry["file"] == PACKAGE:
                return kind, entry
    raise SystemExit(f"unknown package {PACKAGE}")


class PackageInstall(unittest.TestCase):
    def test_install_and_uninstall(self):
        kind, entry = find_entry()
        world = World.from_environment()
        with Prefix.clone(world, "install-" + PACKAGE) as prefix:
            # Pauses between the custom action's reports long enough that qtw_run sees every one even
            # when the machine is loaded (at 60 ms it missed one under a full parallel run).
            prefix.reg_add("HKCU\\Software\\QuillTestWorld\\Package", "StepMs", 300)
            if kind == "runtimes":
                self.check_runtime(prefix, world, entry)
            else:
                self.check_autoupdate(prefix, world, entry)

    def check_runtime(self, prefix, world, entry):
        d = describe(entry)
        code, view = d["code"], d["arch"]
        home = ("C:\\Program Files\\" if view == 64 else "C:\\Program Files (x86)\\") + "Quill\\" + d["home"]
        log = prefix.path / "install.log"
        result = prefix.install(world.msi / PACKAGE, watch_mailbox=True, log=log)
        behaviour = d["behaviour"]
        # The installer's own progress reports hang on these three action starts.
        started = re.findall(r"^Action start [0-9:]+: (\w+)\.", log.read_text(encoding="utf-16", errors="replace")
                             if log.read_bytes()[:2] == b"\xff\xfe" else log.read_text(errors="replace"), re.M)
        positions = [started.index(action) for action in ("CostInitialize", "InstallInitialize", "CreateFolders")]
        self.assertEqual(positions, sorted(positions), started)
        self.assertEqual(result.exit_code, EXIT_CODES[behaviour or "ok"], result.stdout + result.stderr)
        calls = prefix.fixture_calls()
        # The package property, where the package has it; the launcher's file version tells the rest.
        property_version = d["full_version"] if d["full_version"] and d["full_version_property"] else ""
        if behaviour:
            self.assertIn(f"package property ProductCode={code}", calls)
            self.assertIn(f"package property FullVersion={property_version}", calls)

        if behaviour == "fail":
            self.assertEqual(result.mailbox, [(4, 1)])
            self.assertEqual(prefix.reg_value("HKLM\\SOFTWARE\\Quillworks", "MSIStatusError", view=32), 25025)
            self.assertEqual(prefix.reg_value("HKLM\\SOFTWARE\\Quillworks", "MSIStatusExtendedError", view=32), 2)
            self.assertNotIn(code, [p["ProductCode"] for p in prefix.installed_products()])
            self.assertFalse(prefix.unix_path(home + "\\bin\\quill.exe").exists())
            return

        self.assertEqual(result.mailbox, FULL_SEQUENCE if behaviour else [])
        products = {p["ProductCode"]: p for p in prefix.installed_products()}
        self.assertIn(code, products)
        product = products[code]
        self.assertEqual(product["ProductName"], d["name"])
        self.assertEqual(product["FullVersion"], property_version)
        self.assertEqual(product["InstallLocation"].rstrip("\\"), home if d["location"] is True else "")
        self.assertEqual(product["Publisher"], "Quillworks")

        for program in d["programs"]:
            data = prefix.unix_path(home + "\\bin\\" + program).read_bytes()
            self.assertIn(d["file_version"].encode("utf-16-le"), data)
        if d["programs"]:
            for name in ("deploy.dll", "msvcr100.dll"):
                self.assertTrue(prefix.unix_path(home + "\\bin\\" + name).is_file(), name)
        if d["manifest_version"]:
            with zipfile.ZipFile(prefix.unix_path(home + "\\lib\\rt.qar")) as archive:
                manifest = archive.read("META-INF/MANIFEST.MF").decode()
            self.assertIn(f"Implementation-Version: {d['manifest_version']}\r\n", manifest)

        product_key = "HKLM\\" + d["product_key"] if d["product_key"] else None
        if product_key:
            self.assertEqual(prefix.reg_value(product_key, "QuillHome", view=view).rstrip("\\"), home)
            msi_values = prefix.reg_query(product_key + "\\MSI", view=view)
            self.assertEqual(msi_values.get("FullVersion"), d["full_version"])
            self.assertEqual(msi_values.get("MODE"), d["mode"])
        # Detection reads the uninstall key in the package's own registry view only.
        uninstall = prefix.reg_query(UNINSTALL_KEY + code, view=view)
        self.assertIsNotNone(uninstall)
        # Value names are case-insensitive (this Wine writes "ReadMe", Windows "Readme").
        names = {name.lower(): value for name, value in uninstall.items()}
        if d["location"] is True:
            self.assertEqual(uninstall.get("InstallLocation", "").rstrip("\\"), home)
        else:
            self.assertEqual(uninstall.get("InstallLocation", ""), "")
        if d["location"] is False:
            self.assertEqual(names.get("readme"), home + "\\README.txt")
            self.assertTrue(prefix.unix_path(home + "\\README.txt").is_file())
        else:
            self.assertFalse(names.get("readme"))  # this Wine writes an empty one
        if d["location"] in ("icon", "both-views"):
            self.assertEqual(names.get("displayicon"), home + "\\bin\\quill.exe")
        else:
            self.assertFalse(names.get("displayicon"))
        other_view = prefix.reg_query(UNINSTALL_KEY + code, view=96 - view)
        if d["location"] == "both-views":
            self.assertEqual(other_view, {"DisplayIcon": d["decoy_icon"]})
        else:
            self.assertIsNone(other_view)
        if d["kind"] == "nvs":
            related = prefix.wine([str(world.bin / "qtw_products.exe"), "--related", d["upgrade"]])
            self.assertEqual(related.stdout.split(), [code])

        removal = prefix.uninstall(code)
        self.assertEqual(removal.exit_code, 0)
        self.assertNotIn(code, [p["ProductCode"] for p in prefix.installed_products()])
        self.assertFalse(prefix.unix_path(home + "\\bin").exists() and
                         any(prefix.unix_path(home + "\\bin").iterdir()))
        if product_key:
            self.assertIsNone(prefix.reg_query(product_key, view=view))
        self.assertIsNone(prefix.reg_query(UNINSTALL_KEY + code, view=view))
        self.assertIsNone(prefix.reg_query(UNINSTALL_KEY + code, view=96 - view))

    def check_autoupdate(self, prefix, world, entry):
        folder = "C:\\Program Files (x86)\\Common Files\\Quill\\Quill Update\\"
        for disable, trace in (("1", "disable=1"), (None, "disable=")):
            result = prefix.install(world.msi / PACKAGE, {"DISABLE": disable} if disable else None)
            self.assertEqual(result.exit_code, 0, result.stdout + result.stderr)
            products = {p["ProductCode"]: p for p in prefix.installed_products()}
            self.assertEqual(products[AU_PRODUCT_CODE]["VersionString"], entry["version"])
            for program in ("qucheck.exe", "qusched.exe", "qaureg.exe"):
                self.assertTrue(prefix.unix_path(folder + program).is_file(), program)
            self.assertEqual(prefix.reg_value("HKLM\\SOFTWARE\\Quillworks\\Auto Update", "AUVersion", view=32),
                             entry["version"])
            self.assertEqual(prefix.reg_value("HKLM\\Software\\QuillTestWorld\\AU", "Installed", view=32),
                             f"version={entry['version']};{trace}")
            self.assertEqual(prefix.uninstall(AU_PRODUCT_CODE).exit_code, 0)
            self.assertNotIn(AU_PRODUCT_CODE, [p["ProductCode"] for p in prefix.installed_products()])
            self.assertFalse(prefix.unix_path(folder + "qusched.exe").exists())
            self.assertIsNone(prefix.reg_query("HKLM\\SOFTWARE\\Quillworks\\Auto Update", view=32))


if __name__ == "__main__":
    unittest.main(verbosity=2)
