"""Silent installations under Wine against a distribution site that misbehaves. Each row is one run in a
fresh copy of the test prefix: the site's faults, then the exit code (all 32 bits), what the log holds and
what the site recorded of the requests for the runtime package.

The test preset's network settings apply: 5 s timeouts, retries from 0.5 s on, a 20 s retry budget."""
import glob
import re
import subprocess
import sys
import time
import unittest

import harness

INSTALLER = sys.argv.pop(1) if len(sys.argv) > 1 else None

PACKAGE = "/qvm/qvm1.8.0_65full.msi"
DOCUMENT = "/qvm/installer-config.xml"
# The cut comes well after the answer's head, so that it falls inside the body.
RESET = {"drop_after": 30000, "throttle": 200000}


def package_requests(requests):
    """The GETs of the package in the order they arrived (the site records a request when it has ended, and
    a cut connection ends late)."""
    gets = [r for r in requests if r["path"].split("?")[0] == PACKAGE and r["method"] == "GET"]
    return sorted(gets, key=lambda r: r["time"])


def resumed(requests):
    """The package came in three requests: its first piece cut, 503, then the rest as a 206 from where the cut
    left off."""
    gets = package_requests(requests)
    return (len(gets) == 3 and re.fullmatch(r"bytes=0-[1-9]\d*", gets[0]["range"] or "") is not None and
            gets[1]["status"] == 503 and
            gets[2]["status"] == 206 and re.fullmatch(r"bytes=[1-9]\d*-\d*", gets[2]["range"] or "") is not None)


def started_over(requests):
    """The server ignored the range of the second request and sent everything again."""
    gets = package_requests(requests)
    return len(gets) == 2 and gets[1]["range"] is not None and gets[1]["status"] == 200


def client_gave_up_every_time(requests):
    gets = package_requests(requests)
    return len(gets) >= 2 and all(r.get("silence_ended_by") == "client" for r in gets)


def resumed_at(byte):
    def check(requests):
        gets = package_requests(requests)
        return len(gets) == 2 and re.fullmatch(rf"bytes={byte}-\d+", gets[1]["range"] or "") is not None
    check.__doc__ = f"two GETs of the package, the second from byte {byte} on"
    return check


def pieces_follow_short_answers(size, total):
    """Every answer was a 206 of at most `size` bytes: the first piece's closed range, then the rest from
    where the answer before ended, none asked for twice (no retry)."""
    def check(requests):
        gets = package_requests(requests)
        expected = 0
        for index, get in enumerate(gets):
            match = re.fullmatch(r"bytes=(\d+)-(\d*)", get["range"] or "")
            if get["status"] != 206 or match is None or int(match.group(1)) != expected or \
                    (index == 0) != (match.group(2) != ""):
                return False
            expected += min(size, total - expected)
        return expected == total and len(gets) == -(-total // size)
    check.__doc__ = pieces_follow_short_answers.__doc__
    return check


def gets_of_package(count):
    def check(requests):
        return len(package_requests(requests)) == count
    check.__doc__ = f"exactly {count} GET request(s) for the package"
    return check


SCENARIOS = [
    # The configuration document decides what reaches the Windows Installer: a redirect off HTTPS is refused.
    {"name": "net-document-redirected-to-http", "exit": -62,
     "faults": {DOCUMENT: {"redirect": "{http}/update/1.8.0/1.8.0_65-b17.xml"}},
     "log": ["Redirect to http://localhost:", "refused"],
     "not_in_log": ["MsiInstallProduct("], "last": "Wrapper exit code: -62"},
    # A declared length of 3 000 000 000 is over the document's limit whatever its body.
    {"name": "net-document-with-a-huge-length", "exit": -62,
     "faults": {DOCUMENT: {"length": 3000000000}},
     "log": ["size is 3000000000 bytes"], "not_in_log": ["MsiInstallProduct("], "last": "Wrapper exit code: -62"},
    # A server that accepts the connection and says nothing fails each attempt by its timeout; the retries
    # end within the budget (the site would stay silent for longer than the run's time limit).
    {"name": "net-package-server-says-nothing", "exit": -62,
     "faults": {PACKAGE: {"silent": 400}},
     "log": ["Retrying https://localhost:", "Download failed: from=https://localhost:"],
     "requests": client_gave_up_every_time, "not_in_log": ["MsiInstallProduct("],
     "last": "Wrapper exit code: -62"},
    # A reset connection, then a busy mirror: the run goes on from the bytes it has.
    {"name": "net-package-survives-a-reset-and-a-503", "exit": 0,
     "faults": {PACKAGE: {"sequence": [RESET, {"status": 503}]}},
     "log": ["(attempt 2 of 4)", "(attempt 3 of 4)", "after: HttpConnection", "Resuming at byte ",
             "qvm1.8.0_65full.msi was un-compressed as it arrived", "MsiInstallProduct(", ") succeeded"],
     "requests": resumed, "installed": "1.8.0_65", "last": "Wrapper exit code: 0"},
    # Without range support the retry fetches the whole file again.
    {"name": "net-package-reset-without-ranges", "exit": 0,
     "faults": {PACKAGE: {"no_ranges": True, "sequence": [RESET]}},
     "log": ["The server sends the whole file again; starting over",
             "qvm1.8.0_65full.msi was un-compressed as it arrived", ") succeeded"],
     "requests": started_over, "installed": "1.8.0_65", "last": "Wrapper exit code: 0"},
    # A transfer that stalls in the body is broken off by the receive timeout and resumed at exactly the
    # byte after the last one that came, also when the stall falls inside the first read.
    {"name": "net-package-stalls-once", "exit": 0,
     "faults": {PACKAGE: {"sequence": [{"stall_after": 70000, "stall": 400}]}},
     "log": ["Retrying https://localhost:", "Resuming at byte 70000", ") succeeded"],
     "requests": resumed_at(70000), "installed": "1.8.0_65", "last": "Wrapper exit code: 0"},
    {"name": "net-package-stalls-in-its-first-read", "exit": 0,
     "faults": {PACKAGE: {"sequence": [{"stall_after": 30000, "stall": 400}]}},
     "log": ["Retrying https://localhost:", "Resuming at byte 30000", ") succeeded"],
     "requests": resumed_at(30000), "installed": "1.8.0_65", "last": "Wrapper exit code: 0"},
    # A cache that answers every range with less than was asked for: each answer's bytes are kept and the
    # rest is asked for, without a retry.
    {"name": "net-package-short-206-answers", "exit": 0, "faults": {PACKAGE: {"short_answers": 5000}},
     "log": ["qvm1.8.0_65full.msi was un-compressed as it arrived", ") succeeded"],
     "not_in_log": ["Retrying ", "InternetReadFile failed"], "requests": pieces_follow_short_answers(5000, 75848),
     "installed": "1.8.0_65", "last": "Wrapper exit code: 0"},
    # A fault that persists still ends the run as before, after every attempt.
    {"name": "net-package-503-persists", "exit": -62, "faults": {PACKAGE: {"status": 503}},
     "log": ["(attempt 4 of 4)", "Download failed: from=https://localhost:"], "requests": gets_of_package(4),
     "not_in_log": ["(attempt 5 of"], "last": "Wrapper exit code: -62"},
    # A refusal is not retried.
    {"name": "net-package-404-is-not-retried", "exit": -62, "faults": {PACKAGE: {"status": 404}},
     "requests": gets_of_package(1), "not_in_log": ["Retrying "], "last": "Wrapper exit code: -62"},
    # Nothing of the run is left in the user's folder, and the clean-up has nothing to complain about.
    {"name": "net-clean-run-leaves-no-folder", "exit": 0, "faults": {},
     "log": ["Downloading https://localhost:", " from https://localhost:"],
     "not_in_log": ["BatchDeleter: cannot delete", "WARNING"], "no_maker_folder": True,
     "installed": "1.8.0_65", "last": "Wrapper exit code: 0"},
]


class NetworkScenarios(unittest.TestCase):
    maxDiff = None

    def test_table(self):
        self.assertTrue(INSTALLER, "the installer's path is the first argument")
        world = harness.World.from_environment()
        installer = harness.windows_path(INSTALLER)
        for scenario in SCENARIOS:
            with self.subTest(scenario["name"]), harness.Prefix.clone(world, scenario["name"]) as prefix, \
                    harness.Site.start(world, faults=scenario.get("faults")) as site:
                prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
                run = prefix.run([installer, "/s"], timeout=300, extra_env={"QUILL_TEST_MESSAGEBOX_ANSWERS": "1"})
                logs = [folder / "qusched.log" for folder in prefix.temp_dirs() if (folder / "qusched.log").exists()]
                log = logs[0].read_bytes().decode("cp1252", errors="replace") if logs else ""
                self.assertEqual(run.exit_code, scenario["exit"], log[-3000:])
                for text in scenario.get("log", []):
                    self.assertIn(text, log)
                for text in scenario.get("not_in_log", []):
                    self.assertNotIn(text, log)
                if "last" in scenario:
                    self.assertTrue(log.rstrip("\r\n").endswith(scenario["last"]), log[-500:])
                if "requests" in scenario:
                    requests = site.requests()
                    self.assertTrue(scenario["requests"](requests),
                                    f"{scenario['requests'].__doc__}: {package_requests(requests)}")
                if "installed" in scenario:
                    versions = [str(p) for p in prefix.installed_products()]
                    self.assertTrue(any(scenario["installed"] in text for text in versions), versions)
                if scenario.get("no_maker_folder"):
                    left = list(prefix.path.glob("drive_c/users/*/AppData/LocalLow/Corvane"))
                    self.assertEqual(left, [], "the run's folders are gone")

    def test_a_killed_run_leaves_no_part_of_a_download(self):
        """An administrator's kill in the middle of the runtime package's transfer (and its decoding):
        the half-written files go with the process."""
        world = harness.World.from_environment()
        with harness.Prefix.clone(world, "net-killed-mid-download") as prefix, \
                harness.Site.start(world, faults={PACKAGE: {"throttle": 10000}}) as site:
            prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
            pattern = str(prefix.path / "drive_c" / "users" / "*" / "AppData" / "LocalLow" / "Corvane" / "Quill" /
                          "*" / "mrx*")
            process = subprocess.Popen(["wine", harness.windows_path(INSTALLER), "/s"], env=prefix.env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + 120
                while time.monotonic() < deadline and not glob.glob(pattern + ".tmp.out"):
                    self.assertIsNone(process.poll(), "the run ended before its package arrived")
                    time.sleep(0.1)
                partial = glob.glob(pattern)
                self.assertTrue(any(name.endswith(".tmp") for name in partial), partial)
                self.assertTrue(any(name.endswith(".tmp.out") for name in partial), partial)
            finally:
                process.kill()
                process.wait(timeout=60)
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and glob.glob(pattern):
                time.sleep(0.1)
            self.assertEqual(glob.glob(pattern), [], "the killed run's partial files are gone")


if __name__ == "__main__":
    unittest.main()
