"""Installations under Wine behind a proxy: a private instance of Debian's squid (open, asking for a Basic
login, refusing the site), a proxy that is down and one that never answers, each set as the prefix's system
proxy. Silent runs and interactive ones (the page host presses through the HTML screens; the window tool
answers the system's proxy credential dialog and the connection-error dialog) run a few at a time, each in
its own prefix with its own site and proxy. Arguments: the installer.

What a run may never do with the proxy's login: write it into the log or anywhere in the prefix, or send it
to the site (its requests and pings are checked)."""
import base64
import concurrent.futures
import contextlib
import json
import sys
import time
import unittest
import urllib.parse

import harness
import proxies

INSTALLER = sys.argv.pop(1) if len(sys.argv) > 1 else None
DOCUMENT = "/qvm/installer-config.xml"
BASELINES = "/applet/quillLatestVersion.xml"
USER, PASSWORD = "quill-admin", "Pr0xy-s3cret"
SECRETS = [PASSWORD, base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()]
CREDENTIALS = "Enter Network Password"  # the caption of this Wine's proxy credential dialog
USER_FIELD, PASSWORD_FIELD, OK, CANCEL = "1027", "1028", "1", "2"
ERROR = "Error - Quill Installer"
# The test world's timeouts are 5 s a request: a proxy that never answers ends the run in a few of them.
NO_HANG = 60


def answer_credentials(user=USER, password=PASSWORD):
    def play(case, prefix):
        case.assertEqual(prefix.window_tool("wait", CREDENTIALS, "120000")[0], 0)
        # The dialog names the proxy that asks and its realm.
        controls = prefix.window_tool("controls", CREDENTIALS)[1]
        case.assertIn("Quill test world proxy", controls)
        case.assertEqual(prefix.window_tool("type", CREDENTIALS, USER_FIELD, user)[0], 0)
        case.assertEqual(prefix.window_tool("type", CREDENTIALS, PASSWORD_FIELD, password)[0], 0)
        case.assertEqual(prefix.window_tool("press", CREDENTIALS, OK)[0], 0)
    return play


def answer_wrong_then_right(case, prefix):
    """A mistyped password first: the proxy refuses it, and the dialog comes back for another try."""
    code, first = prefix.window_tool("wait", CREDENTIALS, "120000")
    case.assertEqual(code, 0)
    case.assertEqual(prefix.window_tool("type", CREDENTIALS, USER_FIELD, USER)[0], 0)
    case.assertEqual(prefix.window_tool("type", CREDENTIALS, PASSWORD_FIELD, "not-" + PASSWORD)[0], 0)
    case.assertEqual(prefix.window_tool("press", CREDENTIALS, OK)[0], 0)
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:  # waits for the installer, not a measure of speed
        code, again = prefix.window_tool("wait", CREDENTIALS, "1000")
        if code == 0 and again != first:
            break
        time.sleep(0.1)
    else:
        case.fail("the credential dialog did not come back")
    answer_credentials()(case, prefix)


def cancel_credentials(case, prefix):
    case.assertEqual(prefix.window_tool("wait", CREDENTIALS, "120000")[0], 0)
    case.assertEqual(prefix.window_tool("press", CREDENTIALS, CANCEL)[0], 0)


def cancel_connection_error(case, prefix):
    case.assertEqual(prefix.window_tool("wait", ERROR, "120000")[0], 0)
    case.assertTrue(prefix.window_tool("text", ERROR, "204")[1].startswith(
        "The installer cannot connect to the Internet."))
    case.assertEqual(prefix.window_tool("press", ERROR, CANCEL)[0], 0)


def all_through_the_proxy(case, outcome):
    """Every request the site answered came from one of squid's own connections."""
    locals_ = {entry["local"] for entry in outcome["proxy_log"]}
    case.assertTrue(outcome["site_requests"], "the site was reached")
    for request in outcome["site_requests"]:
        case.assertIn(request["peer"], locals_, f"{request['method']} {request['path']} came direct")


def only_the_site(case, outcome):
    """Every request squid saw asked for the site (its host and one of its ports): none of the run's
    requests leaves the test world."""
    for entry in outcome["proxy_log"]:
        address = entry["url"] if "://" in entry["url"] else "//" + entry["url"]
        target = urllib.parse.urlsplit(address)
        case.assertEqual((target.hostname, target.port in outcome["site_ports"]), ("localhost", True), entry)


def tunnels_as(user):
    def check(case, outcome):
        tunnels = [e for e in outcome["proxy_log"] if e["status"] == "TCP_TUNNEL/200"]
        case.assertTrue(tunnels, outcome["proxy_log"])
        case.assertEqual({e["user"] for e in tunnels}, {user})
    return check


def proxy_said(status):
    def check(case, outcome):
        case.assertIn(status, [e["status"] for e in outcome["proxy_log"]])
    return check


def baselines_fetched(case, outcome):
    """The removal step after an interactive installation fetched the security baselines from the site."""
    case.assertEqual([r["status"] for r in outcome["site_requests"] if r["path"] == BASELINES], [200])


def document_not_reached(case, outcome):
    case.assertEqual([r for r in outcome["site_requests"] if r["path"] == DOCUMENT], [])


SCENARIOS = [
    {"name": "proxy-open", "proxy": "open", "exit": 0, "installed": True,
     "checks": [all_through_the_proxy, tunnels_as("-")], "not_in_log": ["proxy credential dialog"]},
    {"name": "proxy-login-silent", "proxy": "login", "exit": -62,
     "log": ["Resource is unreachable: ProxyAuthRequired", "ERROR: Proxy authentication required: https://localhost:"],
     "log_has_document_address": True, "not_in_log": ["proxy credential dialog", "MsiInstallProduct("],
     "checks": [proxy_said("TCP_DENIED/407"), document_not_reached]},
    {"name": "proxy-denies-the-site", "proxy": "deny", "exit": -1,
     "log": ["Resource is unreachable: HttpError (403)"], "checks": [proxy_said("TCP_DENIED/403"),
                                                                     document_not_reached]},
    {"name": "proxy-down", "proxy": "down", "exit": -1, "log": ["Resource is unreachable: "],
     "checks": [document_not_reached]},
    {"name": "proxy-never-answers", "proxy": "silent", "exit": -1, "log": ["Resource is unreachable: "],
     "seconds": NO_HANG, "checks": [document_not_reached]},
    {"name": "proxy-login-interactive", "proxy": "login", "interactive": answer_credentials(), "exit": 0,
     "installed": True, "dialogs": 1,
     "log": ["A proxy login was given; the run's requests use it from here on"],
     "not_in_log": ["Proxy authentication required: ", USER],
     "checks": [all_through_the_proxy, tunnels_as(USER), baselines_fetched]},
    {"name": "proxy-login-retyped", "proxy": "login", "interactive": answer_wrong_then_right, "exit": 0,
     "installed": True, "dialogs": 2, "not_in_log": ["Proxy authentication required: ", "not-" + PASSWORD],
     "checks": [tunnels_as(USER), proxy_said("TCP_DENIED/407")]},
    {"name": "proxy-login-cancelled", "proxy": "login", "interactive": cancel_credentials, "exit": -63,
     "dialogs": 1,
     "log": ["No proxy login was given", "ERROR: Proxy authentication required: https://localhost:",
             "ERROR: Download failed: from=https://localhost:"],
     "not_in_log": ["MsiInstallProduct("], "checks": [document_not_reached]},
    {"name": "proxy-denies-the-site-interactive", "proxy": "deny", "interactive": cancel_connection_error,
     "exit": -1, "log": ["CErrorHelpDialog(2029) answered 2"], "checks": [document_not_reached]},
]


@contextlib.contextmanager
def proxy_for(kind, site):
    if kind == "down":
        with proxies.down() as address:
            yield address, None
    elif kind == "silent":
        with proxies.never_answers() as address:
            yield address, None
    else:
        with proxies.Squid.start(site, mode=kind, login=(USER, PASSWORD)) as squid:
            yield squid.address, squid


def run_one(case, world, scenario):
    """Runs one row; answers what the checks read (the assertions made while playing the user raise here)."""
    interactive = scenario.get("interactive")
    installer = harness.windows_path(INSTALLER)
    with contextlib.ExitStack() as stack:
        prefix = stack.enter_context(harness.Prefix.clone(world, scenario["name"], display=bool(interactive)))
        site = stack.enter_context(harness.Site.start(world))
        address, squid = stack.enter_context(proxy_for(scenario["proxy"], site))
        proxies.use_proxy(prefix, address)
        prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
        # The security baselines' address is a build setting without the site's port: pointed at the site,
        # so that the removal step after an interactive installation asks the site through the proxy.
        env = {"QUILL_TEST_MESSAGEBOX_ANSWERS": "1", "QUILL_TEST_BASELINE_URL": site.baseline_url}
        command = [installer] if interactive else [installer, "/s"]
        started = time.monotonic()
        if interactive:
            pages = stack.enter_context(harness.PageHost.start(harness.PRESS_THROUGH))
            with concurrent.futures.ThreadPoolExecutor(max_workers=1) as player:
                run = player.submit(prefix.run, command, timeout=300, extra_env={**env, **pages.env})
                try:
                    interactive(case, prefix)
                finally:
                    result = run.result(timeout=300)
        else:
            result = prefix.run(command, timeout=300, extra_env=env)
        seconds = time.monotonic() - started
        # Squid writes a tunnel's line when the tunnel closes: its log is complete once it has stopped.
        if squid:
            squid.stop()
        prefix_text = b""
        for pattern in ("*.reg", "drive_c/users/**/*"):
            for path in prefix.path.glob(pattern):
                if path.is_file() and path.stat().st_size < 8 * 1024 * 1024:
                    prefix_text += path.read_bytes()
        return {"exit": result.exit_code, "seconds": seconds, "log": prefix.installer_log() or "",
                "proxy_log": [e for e in (squid.access_log() if squid else []) if e["method"] != "-"],
                "site_requests": site.requests(), "pings": site.pings(), "site": site.https,
                "site_ports": proxies.site_ports(site),
                "installed": [str(p) for p in prefix.installed_products()], "prefix_bytes": prefix_text}


class ProxyScenarios(unittest.TestCase):
    maxDiff = None

    def test_table(self):
        self.assertTrue(INSTALLER, "the installer's path is the first argument")
        world = harness.World.from_environment()
        # A few at a time: each row is one Wine prefix with its own server, site and proxy.
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            futures = {s["name"]: pool.submit(run_one, self, world, s) for s in SCENARIOS}
        for scenario in SCENARIOS:
            with self.subTest(scenario["name"]):
                outcome = futures[scenario["name"]].result()
                self.check(scenario, outcome)

    def check(self, scenario, outcome):
        log = outcome["log"]
        self.assertEqual(outcome["exit"], scenario["exit"], log[-3000:])
        # A run that ends before the download (-1) ends without the closing steps and their record.
        if scenario["exit"] != -1:
            self.assertTrue(log.rstrip("\r\n").endswith(f"Wrapper exit code: {scenario['exit']}"), log[-500:])
        for text in scenario.get("log", []):
            self.assertIn(text, log)
        for text in scenario.get("not_in_log", []):
            self.assertNotIn(text, log)
        if scenario.get("log_has_document_address"):
            self.assertIn("Proxy authentication required: " + outcome["site"] + DOCUMENT + "\n", log)
        if "dialogs" in scenario:
            self.assertEqual(log.count("showing the proxy credential dialog"), scenario["dialogs"])
        if "seconds" in scenario:
            self.assertLess(outcome["seconds"], scenario["seconds"])
        versions = outcome["installed"]
        self.assertEqual(any("1.8.0_65" in text for text in versions), bool(scenario.get("installed")), versions)
        only_the_site(self, outcome)
        for check in scenario.get("checks", []):
            check(self, outcome)
        site_side = json.dumps([outcome["site_requests"], outcome["pings"]])
        self.assertNotIn("Proxy-Authorization", site_side)
        for secret in SECRETS:
            self.assertNotIn(secret, log)
            self.assertNotIn(secret, site_side)
            self.assertNotIn(secret.encode(), outcome["prefix_bytes"])
            self.assertNotIn(secret.encode("utf-16-le"), outcome["prefix_bytes"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
