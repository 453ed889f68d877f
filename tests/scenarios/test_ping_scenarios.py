"""Scenarios of the auto-update component and the install pings under Wine: each row is one run in a fresh
copy of the test prefix against the local distribution site. Every ping the collector received is read as
XML and checked field by field (ping_fields.py)."""
import pathlib
import sys
import unittest

import harness
from ping_fields import check_ping

INSTALLER = sys.argv.pop(1) if len(sys.argv) > 1 else None
TOKEN = sys.argv.pop(1) if len(sys.argv) > 1 else None

AU_PRODUCT = "{4A033B9E-58C1-4A6D-9E72-5F27487A7C3E}"
CHECKER = r"HKLM\SOFTWARE\Quillworks\Quill Update\Policy\qucheck"
METRICS = r"HKLM\Software\QvmMetrics"
AU_MARKER = r"HKLM\Software\QuillTestWorld\AU"
CONFIG = r"C:\qvm-install.cfg"


SCENARIOS = [
    {"name": "silent-install-pings", "command": ["/s"], "exit": 0,
     "ping": {"products": ";qvm|0~32bit", "evar42": "YY", "evar24": "0", "evar25": "0", "evar26": "0",
              "evar28": "XX", "evar7": "qchrome", "evar17": "1", "evar18": "false", "evar19": "0", "evar40": "-1"},
     "au_version": "2.8.65.17", "marker": "version=2.8.65.17;disable=",
     "registry": {CHECKER: {"NotifyDownload": 1, "NotifyInstall": 0},
                  METRICS: {"MachineCount": 1, "UpdateCount": 0, "QvmVersion": "1.8.0_65-b17"}},
     "absent": {CHECKER: ["Frequency"], METRICS: ["InstallAttempts", "NewQvmVersion"]},
     "log": ["Auto Update is enabled"]},
    {"name": "legacy-auto-update-replaced", "command": ["/s"], "exit": 0, "install_before": ["au-2.6.0.12.msi"],
     "ping": {"products": ";qvm|0~32bit", "evar26": "0", "evar28": "2.6.0.12"},
     "au_version": "2.8.65.17", "marker": "version=2.8.65.17;disable=",
     "registry": {CHECKER: {"NotifyDownload": 0, "NotifyInstall": 1}},
     "protected": {CHECKER: ["Frequency", "UpdateSchedule", "UpdateMin"]},
     "log": ["Found AU version in MSI: <2.6.0.12>"],
     "not_in_log": ["Failed to get existing AU schedule setting.", "getSchedule failed"]},
    {"name": "auto-update-off", "command": ["/s", "INSTALLCFG=" + CONFIG], "files": {CONFIG: "AUTO_UPDATE=0\r\n"},
     "exit": 0, "ping": {"products": ";qvm|0~32bit", "evar26": "0"},
     "au_version": "2.8.65.17", "marker": "version=2.8.65.17;disable=1",
     "log": ["Auto Update is disabled via configuration settings"]},
    # Site A: the transfer broke off, so the ping names the download's error id.
    {"name": "transfer-breaks-off-ping", "command": ["/s"], "exit": -62,
     "faults": {"/qvm/qvm1.8.0_65full.msi": {"drop_after": 20000, "throttle": 200000, "no_ranges": True}},
     "ping": {"products": ";qvm|-62~32bit", "evar24": "713", "evar26": "-99", "evar17": "1", "evar18": "ZZ"},
     "registry": {METRICS: {"InstallAttempts": 1, "NewQvmVersion": "1.8.0_65-b17"}},
     "absent": {METRICS: ["MachineCount"]}, "au_version": None},
    # Site A: the download finished but its digest did not match.
    {"name": "corrupted-byte-ping", "command": ["/s"], "exit": -63,
     "faults": {"/qvm/qvm1.8.0_65full.msi": {"corrupt": True}},
     "ping": {"products": ";qvm|-63~32bit", "evar24": "901", "evar25": "0"}, "au_version": None},
    {"name": "pings-off", "command": ["/s", "INSTALLCFG=" + CONFIG], "files": {CONFIG: "WEB_ANALYTICS=0\r\n"},
     "exit": 0, "pings": 0, "log": ["Pings disabled."], "au_version": "2.8.65.17",
     "absent": {METRICS: ["MachineCount"]}},
    # The report suite rides on the address after a comma and stays part of the address requested.
    {"name": "report-suite-from-the-address", "command": ["/s"], "exit": 0,
     "document": {"fields": {"post-status": "{https}/ping,suite7"}}, "path": "/ping,suite7",
     "ping": {"reportsuiteid": "suite7", "products": ";qvm|0~32bit"}, "au_version": "2.8.65.17"},
    {"name": "address-outside-the-makers-domains", "command": ["/s"], "exit": 0,
     "document": {"fields": {"post-status": "https://collector.invalid/ping"}}, "pings": 0,
     "log": ["No pings: unallowed url: https://collector.invalid/ping"], "au_version": "2.8.65.17",
     "absent": {METRICS: ["MachineCount"]}},
    # Browsers registered for the start menu in the 32-bit view: Internet Explorer and Chrome.
    {"name": "installed-browsers", "command": ["/s"], "exit": 0,
     "seed_registry": [(r"HKLM\Software\Clients\StartMenuInternet\IEXPLORE.EXE", "QuillTestWorld", "1"),
                  (r"HKLM\Software\Clients\StartMenuInternet\Google Chrome", "QuillTestWorld", "1")],
     "ping": {"evar50": "BDMS10100"}, "au_version": "2.8.65.17"},
    {"name": "install-method-cannot-forge-fields", "command": ["/s", "/installmethod=a</evar7><evar43>1"],
     "exit": 0, "ping": {"evar7": "a</evar7><evar43>1", "evar43": "0", "products": ";qvm|0~32bit"},
     "au_version": "2.8.65.17"},
]


class PingScenarios(unittest.TestCase):
    maxDiff = None

    def test_table(self):
        self.assertTrue(INSTALLER and TOKEN, "the installer's path and the ping token are the arguments")
        world = harness.World.from_environment()
        for row in SCENARIOS:
            with self.subTest(row["name"]):
                self.check(world, row)

    def check(self, world, row):
        keys = set(row.get("registry", {})) | set(row.get("absent", {})) | set(row.get("protected", {}))
        scenario = {
            "name": row["name"], "command": [harness.windows_path(INSTALLER)] + row["command"],
            "faults": row.get("faults"), "document": row.get("document"), "files": row.get("files", {}),
            "install_before": [world.msi / name for name in row.get("install_before", [])],
            "registry": [(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", "{config_url}", None, 32)] +
                        [(key, name, value, None, 32) for key, name, value in row.get("seed_registry", [])],
            "read_registry": [(key, 32) for key in sorted(keys | {AU_MARKER})], "timeout": 400,
            "env": {"QUILL_TEST_MESSAGEBOX_ANSWERS": "1"},
        }
        result = harness.run_scenario(world, scenario)
        log = result.log
        self.assertEqual(result.run.exit_code, row["exit"], log[-3000:])
        for text in row.get("log", []):
            self.assertIn(text, log)
        for text in row.get("not_in_log", []):
            self.assertNotIn(text, log)

        pings = result.pings
        self.assertEqual(len(pings), row.get("pings", 1), [p["body"] for p in pings])
        for ping in pings:
            values = check_ping(self, ping, row.get("ping", {}), TOKEN, log, row.get("path", "/ping"))
            self.assertNotIn("list1", values)

        if row.get("au_version") is not None:
            versions = {p["ProductCode"]: p["VersionString"] for p in result.products}
            self.assertEqual(versions.get(AU_PRODUCT), row["au_version"], result.products)
        else:
            self.assertNotIn(AU_PRODUCT, [p["ProductCode"] for p in result.products])
        if "marker" in row:
            self.assertEqual((result.registry[(AU_MARKER, 32)] or {}).get("Installed"), row["marker"])
        for key, values in row.get("registry", {}).items():
            stored = result.registry[(key, 32)] or {}
            for name, value in values.items():
                self.assertEqual(stored.get(name), value, f"{key}\\{name}: {stored}")
        for key, names in row.get("absent", {}).items():
            stored = result.registry[(key, 32)] or {}
            for name in names:
                self.assertNotIn(name, stored, key)
        for key, names in row.get("protected", {}).items():
            stored = result.registry[(key, 32)] or {}
            for name in names:
                # Protected numbers are Base64 text of more than the four bytes they protect.
                self.assertRegex(stored.get(name, ""), r"^[A-Za-z0-9+/]{16,}={0,2}$", f"{key}\\{name}")


if __name__ == "__main__":
    unittest.main()
