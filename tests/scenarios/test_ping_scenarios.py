"""Scenarios of the auto-update component and the install pings under Wine: each row is one run in a fresh
copy of the test prefix against the local distribution site. Every ping the collector received is read as
XML and checked field by field (ping_fields.py). QTW_SCENARIOS="name,name" runs only those."""
import os
import pathlib
import sys
import unittest

import harness
from ping_fields import check_ping

INSTALLER = sys.argv.pop(1) if len(sys.argv) > 1 else None
TOKEN = sys.argv.pop(1) if len(sys.argv) > 1 else None
# The same installer built to expect the self-signed variant of the runtime package as its digest.
SELF_SIGNED_INSTALLER = sys.argv.pop(1) if len(sys.argv) > 1 else None

AU_PRODUCT = "{4A033B9E-58C1-4A6D-9E72-5F27487A7C3E}"
CHECKER = r"HKLM\SOFTWARE\Quillworks\Quill Update\Policy\qucheck"
METRICS = r"HKLM\Software\QvmMetrics"
AU_MARKER = r"HKLM\Software\QuillTestWorld\AU"
CONFIG = r"C:\qvm-install.cfg"
MAKER = r"HKLM\SOFTWARE\Quillworks"
POLICY = r"HKLM\SOFTWARE\Quillworks\Quill Update\Policy"
PACKAGE_KNOBS = r"HKCU\Software\QuillTestWorld\Package"
USER_CHOICE = r"HKCU\Software\Microsoft\Windows\Shell\Associations\UrlAssociations\http\UserChoice"
RUNTIME_PRODUCT = "{5E81B3C7-2A6D-4F19-9C02-6B"  # the runtime packages' product-code template


# What a runtime package signed outside the test root leaves: ping B with the check's verdict, the attempt
# counted, nothing of the installation's. The log names the untrusted root (CERT_TRUST_IS_UNTRUSTED_ROOT).
SIGNATURE_FAILURE_PING = {"products": ";qvm|-5~32bit", "evar24": "0", "evar25": "0", "evar42": "XX",
                          "evar26": "-99", "evar28": "XX", "evar17": "1", "evar18": "ZZ", "evar19": "0",
                          "evar40": "-1"}
UNTRUSTED_SIGNER = "qvm1.8.0_65full.msi\" is not trusted: chain status 0x00000020"
SIGNATURE_FAILURE_LOG = ["\\qvm1.8.0_65full.msi\" file from \"https://localhost:", UNTRUSTED_SIGNER,
                         "Integrity verification failed for \"", "Install ping of site B for exit code -5",
                         "Wrapper exit code: -5"]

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
    # The product itself never gets that far with the self-signed package: its digest is not the built-in one.
    {"name": "self-signed-runtime-refused-at-the-digest", "command": ["/s"], "exit": -63,
     "faults": {"/qvm/qvm1.8.0_65full.msi": {"variant": "self-signed"}},
     "ping": {"products": ";qvm|-63~32bit", "evar24": "901", "evar25": "0"}, "au_version": None,
     "runtime_installed": False, "log": ["!IsFileDownloaded"], "not_in_log": ["Integrity verification failed"]},
    # Site B: the runtime package's bytes are the ones this installer expects, but a certificate the test
    # root never issued signed it. Nothing is installed, and the ping tells the check's verdict. A silent
    # run checks once (no one could answer the trust provider).
    {"name": "signature-failure-ping", "installer": "self-signed", "command": ["/s"], "exit": -5,
     "faults": {"/qvm/qvm1.8.0_65full.msi": {"variant": "self-signed"}},
     "ping": {**SIGNATURE_FAILURE_PING, "evar30": "-1"},
     "registry": {METRICS: {"InstallAttempts": 1, "NewQvmVersion": "1.8.0_65-b17"}},
     "absent": {METRICS: ["MachineCount"]}, "au_version": None, "runtime_installed": False,
     "log": SIGNATURE_FAILURE_LOG, "log_count": {UNTRUSTED_SIGNER: 1},
     "not_in_log": ["MsiInstallProduct(", "Message box answered by script"]},
    # Interactively: the welcome page, a second check that may ask the user, then no screen and no box;
    # the partner library passed its checks (SP status 0) but is never asked for its offer.
    {"name": "signature-failure-ping-interactive", "installer": "self-signed", "command": [], "exit": -5,
     "pages": harness.PRESS_THROUGH, "seen": ["welcome.html"],
     "faults": {"/qvm/qvm1.8.0_65full.msi": {"variant": "self-signed"}},
     "ping": {**SIGNATURE_FAILURE_PING, "evar30": "0"}, "au_version": None, "runtime_installed": False,
     "log": SIGNATURE_FAILURE_LOG, "log_count": {UNTRUSTED_SIGNER: 2},
     "not_in_log": ["MsiInstallProduct(", "Message box answered by script", "First call to quill_sp.dll returned"]},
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
    # The word the runtime package leaves in the maker's key decides the final ping: "reinstall" sends
    # nothing.
    {"name": "reinstall-status-sends-nothing", "command": ["/s"], "exit": 0,
     "seed_registry": [(PACKAGE_KNOBS, "InstallStatus", "reinstall")], "pings": 0, "log": ["No pings: reinstall"],
     "au_version": "2.8.65.17", "absent": {MAKER: ["InstallStatus"], METRICS: ["MachineCount"]}},
    # "decline" sends nothing either, but counts the metrics and forgets the visitor and the method.
    {"name": "decline-status-sends-nothing", "command": ["/s"], "exit": 0,
     "seed_registry": [(PACKAGE_KNOBS, "InstallStatus", "decline"), (POLICY, "VisitorId", "0123456789abcdef-0123"),
                       (POLICY, "Method", "qweb")],
     "pings": 0, "log": ["No pings: decline"], "au_version": "2.8.65.17",
     "registry": {METRICS: {"MachineCount": 1}}, "absent": {MAKER: ["InstallStatus"], POLICY: ["VisitorId", "Method"]}},
    # Partner offers switched off: the run's own status piece follows the products text.
    {"name": "status-text-follows-the-products", "command": ["/s", "SPONSORS=0"], "exit": 0,
     "ping": {"products": ";qvm|0~32bit,;s300|-149;;;event7=1"}, "au_version": "2.8.65.17",
     "log": ["Sponsors is disabled with installer option"], "absent": {MAKER: ["InstallStatus"]}},
    # The user's own choice of the program for http addresses names the default browser.
    {"name": "default-browser-from-the-users-choice", "command": ["/s"], "exit": 0,
     "seed_registry": [(USER_CHOICE, "Progid", "FirefoxURL")], "ping": {"evar29": "2"}, "au_version": "2.8.65.17"},
    {"name": "oem-update-from-the-registry", "command": ["/s"], "exit": 0,
     "seed_registry": [(MAKER, "OEMUPDATE", 7)], "ping": {"evar43": "1"}, "au_version": "2.8.65.17",
     "log": ["OEMUpdate after registry check is 1"]},
    {"name": "install-method-cannot-forge-fields", "command": ["/s", "/installmethod=a</evar7><evar43>1"],
     "exit": 0, "ping": {"evar7": "a</evar7><evar43>1", "evar43": "0", "products": ";qvm|0~32bit"},
     "au_version": "2.8.65.17"},
]


class PingScenarios(unittest.TestCase):
    maxDiff = None

    def test_table(self):
        self.assertTrue(INSTALLER and TOKEN and SELF_SIGNED_INSTALLER,
                        "the installer's path, the ping token and the self-signed-runtime installer are the arguments")
        world = harness.World.from_environment()
        only = [name for name in os.environ.get("QTW_SCENARIOS", "").split(",") if name]
        for row in [r for r in SCENARIOS if not only or r["name"] in only]:
            with self.subTest(row["name"]):
                self.check(world, row)

    def check(self, world, row):
        keys = set(row.get("registry", {})) | set(row.get("absent", {})) | set(row.get("protected", {}))
        installer = SELF_SIGNED_INSTALLER if row.get("installer") == "self-signed" else INSTALLER
        scenario = {
            "name": row["name"], "command": [harness.windows_path(installer)] + row["command"],
            "faults": row.get("faults"), "document": row.get("document"), "files": row.get("files", {}),
            "install_before": [world.msi / name for name in row.get("install_before", [])],
            "registry": [(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", "{config_url}", None, 32)] +
                        [(key, name, value, None, 32) for key, name, value in row.get("seed_registry", [])],
            "read_registry": [(key, 32) for key in sorted(keys | {AU_MARKER})], "timeout": 400,
            "env": {"QUILL_TEST_MESSAGEBOX_ANSWERS": "1"}, "pages": row.get("pages"),
        }
        result = harness.run_scenario(world, scenario)
        log = result.log
        self.assertEqual(result.run.exit_code, row["exit"], log[-3000:])
        for text in row.get("log", []):
            self.assertIn(text, log)
        for text in row.get("not_in_log", []):
            self.assertNotIn(text, log)
        for text, count in row.get("log_count", {}).items():
            self.assertEqual(log.count(text), count, text)
        if "seen" in row:
            self.assertEqual([entry["page"] for entry in result.pages], row["seen"], log[-3000:])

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
        if "runtime_installed" in row:
            runtimes = [p for p in result.products if p["ProductCode"].startswith(RUNTIME_PRODUCT)]
            self.assertEqual(bool(runtimes), row["runtime_installed"], result.products)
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
