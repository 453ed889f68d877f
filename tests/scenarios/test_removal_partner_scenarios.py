"""Scenarios of the out-of-date runtime removal and the partner offer under Wine: each row is one run of
the installer in a fresh copy of the test prefix, against the local distribution site, with the runtimes
installed before, and what the machine, the log, the site and the partner library fixture show afterwards.
Every run has a display and the page host, which plays the user of an interactive run (pressing through
by default) and witnesses that a silent one shows no page. Arguments: the installer, the folder for the
removal screens' screenshots."""
import contextlib
import os
import pathlib
import xml.etree.ElementTree as ElementTree
import sys
import tempfile
import unittest

import harness

INSTALLER = sys.argv.pop(1) if len(sys.argv) > 1 else None
SHOTS = pathlib.Path(sys.argv.pop(1)) if len(sys.argv) > 1 else None
# QTW_SCENARIOS="name,name" runs only those rows.
ONLY = [name for name in os.environ.get("QTW_SCENARIOS", "").split(",") if name]

OWN = "1.8.0_65-b17"
SPONSOR = r"HKCU\Software\QuillTestWorld\Sponsor"
RULE_SET = r"C:\windows\Helion\Quill\Deployment\DeploymentRuleSet.qar"
OLD = ["qvm1.8.0_51full.msi", "qvm1.6.0_45full.msi", "qvm1.7.0_80full.msi"]

# What the removal pages show, told to the installer's log by the page (the installer fills the lists
# just after the page has loaded).
LISTED = {"until": "document.querySelectorAll('#qvmVersionList input').length == 2"}
TELL_LIST = {"eval": "external.log('INFO', 'Removal list shows ' + Array.prototype.map.call("
                     "document.querySelectorAll('#qvmVersionList input'), function (box) {"
                     " return (box.checked ? '[x] ' : '[ ] ') + box.nextSibling.textContent; }).join(' | '))"}
COMPLETE_LISTED = {"until": "document.querySelectorAll('#uninstalledList li, #remainingList li').length == 2"}
TELL_COMPLETE = {"eval": "external.log('INFO', 'Removal complete page shows removed: ' + "
                         "document.getElementById('uninstalledList').textContent + '; still out of date: ' + "
                         "document.getElementById('remainingList').textContent)"}
DRS_LISTED = {"until": "document.querySelectorAll('#versionList li').length == 2"}
TELL_DRS = {"eval": "external.log('INFO', 'Rule set page lists ' + Array.prototype.map.call("
                    "document.querySelectorAll('#versionList li'), function (item) { return item.textContent; })"
                    ".join(' | '))"}
STATUS_SHOWN = {"until": "document.getElementById('uninstallStatus').textContent.length > 0"}
INSTALL = {"page": "welcome.html", "actions": [{"click": "#installBtn"}]}
CLOSE_COMPLETE = {"page": "complete.html", "actions": [{"click": "#closeBtn"}]}
EIGHT = "Quill 8 Update 51"
SIX = "Quill(TM) 6 Update 45"
INSTALLATION_PAGES = ["welcome.html", "progress.html"]
INTERACTIVE_REPORT = "Removal report: considered=1.6.0_45-b06:32,1.7.0_80-b15:32,1.8.0_51-b16:32; "

REMOVAL = [
    {"name": "silent-removal-of-out-of-date-runtimes", "args": ["/s", "REMOVEOUTOFDATEQVMS=1"], "before": OLD,
     "kept": ["1.7.0_80-b15", OWN], "gone": ["1.8.0_51-b16", "1.6.0_45-b06"],
     "log": ["Out-of-date Quill versions detected: 2",
             "Removal report: considered=1.6.0_45-b06:32,1.7.0_80-b15:32,1.8.0_51-b16:32; "
             "uninstalled=1.6.0_45-b06:32=1,1.8.0_51-b16:32=1; remaining=; drs=0; ignored=0"],
     "baseline_requests": 1, "report": ["1.7.0_80", "1.8.0_51", "1.6.0_45", "uninstaller~ua"]},
    {"name": "silent-without-the-option-removes-nothing", "args": ["/s"], "before": OLD,
     "kept": ["1.8.0_51-b16", "1.6.0_45-b06", "1.7.0_80-b15", OWN], "gone": [],
     "not_in_log": ["Removal report", "Out-of-date Quill versions detected"], "baseline_requests": 0,
     "report": None},
    {"name": "a-static-old-runtime-is-never-offered", "args": ["/s", "REMOVEOUTOFDATEQVMS=1"],
     "before": ["qvm1.8.0_51full-static.msi"], "kept": ["1.8.0_51-b16", OWN], "gone": [],
     "log": ["Out-of-date Quill versions detected: 0",
             "Removal report: considered=1.8.0_51-b16:32; uninstalled=; remaining=; drs=0; ignored=0"],
     "baseline_requests": 1},
    {"name": "a-deployment-rule-set-keeps-everything", "args": ["/s", "REMOVEOUTOFDATEQVMS=1"], "before": OLD,
     "files": {RULE_SET: "<ruleset/>"}, "kept": ["1.8.0_51-b16", "1.6.0_45-b06", "1.7.0_80-b15", OWN], "gone": [],
     "log": ["DRS detected, skipping out-of-date Quill uninstall",
             "Removal report: considered=1.6.0_45-b06:32,1.7.0_80-b15:32,1.8.0_51-b16:32; uninstalled=; "
             "remaining=; drs=1; ignored=0"],
     "baseline_requests": 1, "report": ["uninstaller~ua102~XX"], "list1": "uninstaller~ua102~XX"},
    {"name": "an-inconsistent-baseline-removes-nothing", "args": ["/s", "REMOVEOUTOFDATEQVMS=1"], "before": OLD[:1],
     "baseline": '<qvmVersions><family id="1.8.0" default="" baselineVersion="1.8.0_65" latestVersion="1.8.0_65"/>'
                 '<family id="1.7.0" default="" baselineVersion="1.7.0_80" latestVersion="1.7.0_80"/></qvmVersions>',
     "kept": ["1.8.0_51-b16", OWN], "gone": [], "log": ["Unexpected multiple default families",
                                                        "Removal report: considered=; uninstalled=;"],
     "baseline_requests": 1},
    # Interactive: the list, one runtime unticked, Next; the finished page's link shows what went and what
    # is still out of date, from the machine as it is after the removal.
    {"name": "interactive-unticking-one-keeps-it", "args": [], "before": OLD,
     "pages": [INSTALL,
               {"page": "quillscrub.html", "occurrence": 1,
                "actions": [{"until": "document.querySelector('#manageListLink a') !== null"},
                            {"screenshot": "scrub"}, {"click": "#manageListLink a"}]},
               {"page": "quillscrub_versions.html", "occurrence": 1,
                "actions": [LISTED, {"screenshot": "versions-listed"}, TELL_LIST, {"click": '[id="0"]'},
                            TELL_LIST, {"screenshot": "versions-one-unticked"}, {"click": "#nextBtn"}]},
               {"page": "quillscrub_progress.html", "occurrence": 1,
                "actions": [STATUS_SHOWN, {"screenshot": "progress-removing"}]},
               {"page": "quillscrub_progress.html", "occurrence": 2,
                "actions": [harness.REMOVAL_FINISHED, {"screenshot": "progress-finished"},
                            {"click": "#viewListLink a"}]},
               {"page": "quillscrub_complete.html", "occurrence": 1,
                "actions": [COMPLETE_LISTED, {"screenshot": "complete"}, TELL_COMPLETE, {"click": "#closeBtn"}]},
               CLOSE_COMPLETE],
     "seen": INSTALLATION_PAGES + ["quillscrub.html", "quillscrub_versions.html", "quillscrub_progress.html",
                                   "quillscrub_progress.html", "quillscrub_complete.html", "complete.html"],
     # The progress view lasts only while the fixture runtime is removed (a few hundred milliseconds), so
     # its picture ("progress-removing") is taken when the page host is quick enough and not required.
     "shots": ["scrub", "versions-listed", "versions-one-unticked", "progress-finished", "complete"],
     "kept": ["1.6.0_45-b06", "1.7.0_80-b15", OWN], "gone": ["1.8.0_51-b16"],
     "log": [f"Removal list shows [x] {SIX} | [x] {EIGHT}", f"Removal list shows [ ] {SIX} | [x] {EIGHT}",
             f"Removal complete page shows removed: {EIGHT}; still out of date: {SIX}",
             INTERACTIVE_REPORT + "uninstalled=1.8.0_51-b16:32=1; remaining=1.6.0_45-b06:32; drs=0; ignored=0"],
     "baseline_requests": 1,
     "list1": "unqvm~-22~1.7.0_80-b15:32;unqvm~-20~1.6.0_45-b06:32;unqvm~1~1.8.0_51-b16:32;uninstaller~ua500~XX"},
    {"name": "interactive-later-removes-nothing", "args": [], "before": OLD,
     "pages": [INSTALL, {"page": "quillscrub.html", "actions": [{"click": "#laterBtn"}]}, CLOSE_COMPLETE],
     "seen": INSTALLATION_PAGES + ["quillscrub.html", "complete.html"],
     "kept": ["1.8.0_51-b16", "1.6.0_45-b06", "1.7.0_80-b15", OWN], "gone": [],
     "log": [INTERACTIVE_REPORT + "uninstalled=; remaining=1.6.0_45-b06:32,1.8.0_51-b16:32; drs=0; ignored=1"],
     "baseline_requests": 1,
     "list1": "unqvm~-22~1.7.0_80-b15:32;unqvm~-20~1.6.0_45-b06:32;unqvm~-20~1.8.0_51-b16:32;uninstaller~ua101~XX"},
    # Someone who takes every default: Uninstall, then Next on the finished page.
    {"name": "interactive-pressing-through-removes-both", "args": [], "before": OLD,
     "seen": INSTALLATION_PAGES + ["quillscrub.html", "quillscrub_progress.html", "quillscrub_progress.html",
                                   "complete.html"],
     "kept": ["1.7.0_80-b15", OWN], "gone": ["1.8.0_51-b16", "1.6.0_45-b06"],
     "log": [INTERACTIVE_REPORT + "uninstalled=1.6.0_45-b06:32=1,1.8.0_51-b16:32=1; remaining=; drs=0; ignored=0"],
     "baseline_requests": 1,
     "list1": "unqvm~-22~1.7.0_80-b15:32;unqvm~1~1.6.0_45-b06:32;unqvm~1~1.8.0_51-b16:32;uninstaller~ua500~XX"},
    {"name": "interactive-deployment-rule-set-lists-both", "args": [], "before": OLD,
     "files": {RULE_SET: "<ruleset/>"},
     "pages": [INSTALL, {"page": "quillscrub_drs.html", "occurrence": 1,
                         "actions": [DRS_LISTED, {"screenshot": "drs"}, TELL_DRS, {"click": "#nextBtn"}]},
               CLOSE_COMPLETE],
     "seen": INSTALLATION_PAGES + ["quillscrub_drs.html", "complete.html"], "shots": ["drs"],
     "kept": ["1.8.0_51-b16", "1.6.0_45-b06", "1.7.0_80-b15", OWN], "gone": [],
     "log": [f"Rule set page lists {SIX} | {EIGHT}",
             INTERACTIVE_REPORT + "uninstalled=; remaining=; drs=1; ignored=0"],
     "baseline_requests": 1, "list1": "uninstaller~ua102~XX"},
]

# Partner offers need an interactive run (the page host presses through its screens).
PARTNER = [
    {"name": "a-good-library-is-asked-and-told-to-deploy", "args": [], "offer": 4, "exit": 0,
     "calls": ["sponsor GetSponsorOffer preference=testworld answer=4",
               "sponsor DeploySponsor offer=4 address={https}/sp answer=0"],
     "log": ["First call to quill_sp.dll returned: 4", "Parsed SPWEB as: {https}/sp",
             "Second call to quill_sp.dll returned: 0"]},
    {"name": "an-offer-of-nothing-is-not-deployed", "args": [], "offer": 0, "exit": 0,
     "calls": ["sponsor GetSponsorOffer preference=testworld answer=0"], "no_calls": ["DeploySponsor"],
     "log": ["First call to quill_sp.dll returned: 0"], "not_in_log": ["Second call to quill_sp.dll"]},
    {"name": "leaving-in-the-offer-ends-the-run", "args": [], "offer": -2, "exit": -2,
     "calls": ["sponsor GetSponsorOffer preference=testworld answer=-2"], "no_calls": ["DeploySponsor"],
     "log": ["First call to quill_sp.dll returned: -2", "Exited install at Sponsor Offer Dialog"],
     "ping_d": True,
     "not_in_log": ["MsiInstallProduct("]},
    {"name": "a-silent-run-never-loads-the-library", "args": ["/s"], "offer": 4, "exit": 0,
     "no_calls": ["sponsor"], "not_in_log": ["Successfully loaded:", "First call to quill_sp.dll"]},
] + [
    {"name": f"a-{variant}-library-is-never-loaded", "args": [], "offer": 4, "exit": 0, "variant": variant,
     "no_calls": ["sponsor"], "log": [warning, "Wrapper exit code: 0"],
     "not_in_log": ["Successfully loaded:", "First call to quill_sp.dll"]}
    for variant, warning in (("self-signed", "SP Integration failure. Disabling SP."),
                             ("tampered", "SP Integration failure. Disabling SP."),
                             ("unsigned", "SP Integration failure. Disabling SP."),
                             ("not-compressed", "Uncompressing SP DLL failure.Disabling SP."))
]


def read_log(prefix):
    logs = [folder / "qusched.log" for folder in prefix.temp_dirs() if (folder / "qusched.log").exists()]
    return logs[0].read_bytes().decode("cp1252", errors="replace") if logs else ""


def installed_versions(prefix):
    return {p.get("FullVersion") for p in prefix.installed_products()}


class RemovalAndPartnerScenarios(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.assertTrue(INSTALLER, "the installer's path is the first argument")
        self.world = harness.World.from_environment()
        self.installer = harness.windows_path(INSTALLER)

    @contextlib.contextmanager
    def prefix_for(self, scenario):
        """A prefix for the scenario with a display and the page host playing the scenario's pages
        (pressing through when it names none), in self.pages."""
        steps = {"steps": scenario["pages"]} if "pages" in scenario else harness.PRESS_THROUGH
        shots = SHOTS / scenario["name"] if SHOTS and scenario.get("shots") else None
        with harness.Prefix.clone(self.world, scenario["name"], display=True) as prefix, \
                harness.PageHost.start(steps, screenshots=shots) as pages:
            self.pages = pages
            self.pages_env = pages.env
            yield prefix

    def start(self, scenario, prefix, site):
        prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
        for package in scenario.get("before", []):
            result = prefix.install(self.world.msi / package)
            self.assertIn(result.exit_code, (0, 3010), package)
        for path, text in scenario.get("files", {}).items():
            prefix.write_file(path, text)
        if "offer" in scenario:
            prefix.reg_add(SPONSOR, "Offer", scenario["offer"])
        env = {"QUILL_TEST_MESSAGEBOX_ANSWERS": "1", "QUILL_TEST_BASELINE_URL": site.baseline_url,
               **self.pages_env}
        before = installed_versions(prefix)
        return before, prefix.run([self.installer] + scenario["args"], timeout=300, extra_env=env)

    def test_removal(self):
        for scenario in [row for row in REMOVAL if not ONLY or row["name"] in ONLY]:
            baseline_file = None
            if "baseline" in scenario:
                baseline_file = pathlib.Path(tempfile.mkdtemp()) / "baseline.xml"
                baseline_file.write_text(scenario["baseline"])
            with self.subTest(scenario["name"]), self.prefix_for(scenario) as prefix, \
                    harness.Site.start(self.world, baseline_file=baseline_file) as site:
                before, run = self.start(scenario, prefix, site)
                log = read_log(prefix)
                self.assertEqual(run.exit_code, 0, log[-3000:])
                after = installed_versions(prefix)
                for version in scenario["kept"]:
                    self.assertIn(version, after, log[-3000:])
                for version in scenario["gone"]:
                    self.assertNotIn(version, after, log[-3000:])
                # Nothing but the listed went.
                self.assertEqual(before - after, set(scenario["gone"]), log[-3000:])
                for text in scenario.get("log", []):
                    self.assertTrue(text in log, f"{text!r} not in the log, which ends: {log[-3000:]}")
                for text in scenario.get("not_in_log", []):
                    self.assertNotIn(text, log)
                baseline = [r for r in site.requests() if r["path"] == "/applet/quillLatestVersion.xml"]
                self.assertEqual(len(baseline), scenario["baseline_requests"])
                for request in baseline:
                    self.assertEqual((request["method"], request["user_agent"], request["scheme"]),
                                     ("GET", "QuillScrub", "https"))
                # A silent run shows no page; an interactive one the pages its user met, in order.
                self.assertEqual(self.pages.pages(), scenario.get("seen", []), log[-3000:])
                if "report" in scenario or "list1" in scenario:
                    # The final ping carries the removal report in its list field.
                    finals = [ElementTree.fromstring(p["body"].encode("utf-8")) for p in site.pings()]
                    self.assertEqual(len(finals), 1, log[-3000:])
                    report = finals[0].findtext(".//list1")
                    if scenario.get("report", []) is None:
                        self.assertIsNone(report)
                    else:
                        self.assertIsNotNone(report, log[-3000:])
                        for text in scenario.get("report", []):
                            self.assertIn(text, report)
                        if "list1" in scenario:
                            self.assertEqual(report, scenario["list1"])
                if scenario.get("shots") and SHOTS:
                    taken = {p.name for p in (SHOTS / scenario["name"]).glob("*.png")}
                    for name in scenario["shots"]:
                        self.assertIn(name + "-en.png", taken)

    def test_partner(self):
        for scenario in [row for row in PARTNER if not ONLY or row["name"] in ONLY]:
            with self.subTest(scenario["name"]), self.prefix_for(scenario) as prefix, \
                    harness.Site.start(self.world, sponsor_variant=scenario.get("variant")) as site:
                _, run = self.start(scenario, prefix, site)
                log = read_log(prefix)
                calls = prefix.fixture_calls()
                self.assertEqual(run.exit_code, scenario["exit"], log[-3000:])
                sponsor_calls = [line for line in calls if line.startswith("sponsor ")]
                for call in scenario.get("calls", []):
                    self.assertIn(call.format(https=site.https), sponsor_calls)
                for text in scenario.get("no_calls", []):
                    self.assertFalse([line for line in sponsor_calls if text in line], sponsor_calls)
                for text in scenario.get("log", []):
                    self.assertIn(text.format(https=site.https), log)
                for text in scenario.get("not_in_log", []):
                    self.assertNotIn(text, log)
                if scenario.get("ping_d"):
                    # The partner-offer ping: at the collector once the pings are real, in the stand-in's
                    # record until then.
                    if "Stand-in SendHeadRequest" in log:
                        self.assertIn("Stand-in SendHeadRequest(site D, -2,", log)
                    else:
                        self.assertEqual(len(site.pings()), 1, site.pings())
                if scenario.get("variant") is None and not scenario["args"]:
                    self.assertIn("Successfully loaded: ", log)
                    # Loaded by its full path, from the file the checks still held.
                    self.assertNotIn("Partner library is not held", log)


if __name__ == "__main__":
    unittest.main()
