#!/usr/bin/env python3
"""The distribution site against a table of client requests: documents, packages, the ping collector, and
every fault switch (set at start and at run time). Needs QTW_BUILD (the build's test-world folder)."""
import hashlib
import http.client
import json
import os
import pathlib
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "scenarios"))
from harness import Site, World  # noqa: E402
from screenshots import png_pixels  # noqa: E402

sys.path.insert(0, str(HERE.parent / "site"))
from banners import banner_colour  # noqa: E402

WORLD = World(pathlib.Path(os.environ["QTW_BUILD"]), pathlib.Path("/nonexistent"))
PACKAGE = "/qvm/qvm1.8.0_65full.msi"


class Reply:
    def __init__(self, status, reason, headers, body, complete, elapsed):
        self.status, self.reason, self.headers, self.body = status, reason, headers, body
        self.complete, self.elapsed = complete, elapsed


def fetch(base, path, method="GET", body=None, headers=None):
    scheme, host_port = base.split("://")
    host, port = host_port.split(":")
    if scheme == "https":
        context = ssl.create_default_context(cafile=str(WORLD.pki / "ca.pem"))
        connection = http.client.HTTPSConnection(host, int(port), context=context, timeout=60)
    else:
        connection = http.client.HTTPConnection(host, int(port), timeout=60)
    started = time.monotonic()
    connection.request(method, path, body=body, headers=headers or {})
    response = connection.getresponse()
    complete = True
    try:
        data = response.read()
    except http.client.IncompleteRead as partial:
        data, complete = partial.partial, False
    elapsed = time.monotonic() - started
    connection.close()
    return Reply(response.status, response.reason, {k.lower(): v for k, v in response.getheaders()}, data,
                 complete, elapsed)


class SiteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.package = (WORLD.served / "qvm1.8.0_65full.msi").read_bytes()
        cls.digests = WORLD.digests()
        cls.context = Site.start(WORLD)
        cls.site = cls.context.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.context.__exit__(None, None, None)

    def setUp(self):
        self.site.clear_faults()

    def recorded_fault(self, path):
        """The fault the site applied to its answer for `path` after the fetch began (the site records an
        answer only after its last byte)."""
        for _ in range(100):
            entries = [e for e in self.site.requests()[self.requests_before:] if e.get("path") == path]
            if entries:
                return entries[-1].get("fault")
            time.sleep(0.05)
        return None

    def test_fault_table(self):
        size = len(self.package)
        rate = 200000
        table = [
            # (fault, check)
            (None, lambda r: r.status == 200 and r.body == self.package and
             r.headers["content-length"] == str(size)),
            ({"status": 404}, lambda r: r.status == 404 and r.body == b""),
            ({"status": 407}, lambda r: r.status == 407 and "proxy-authenticate" in r.headers),
            ({"status": 500}, lambda r: r.status == 500),
            ({"status": 403, "reason": "Export Denied by compliance"},
             lambda r: r.status == 403 and "Export Denied" in r.reason),
            ({"status": 403}, lambda r: r.status == 403 and "Export Denied" not in r.reason),
            ({"drop_after": 1000}, lambda r: not r.complete and r.body == self.package[:1000] and
             r.headers["content-length"] == str(size)),
            # The pace itself is a matter of time, measured by the download benchmark, not asserted here;
            # the test sees the whole body arrive through the throttled path.
            ({"throttle": rate}, lambda r: r.status == 200 and r.body == self.package and
             self.recorded_fault(self.fetched) == {"throttle": rate}),
            ({"delay": 1.5}, lambda r: r.status == 200 and r.body == self.package and
             self.recorded_fault(self.fetched) == {"delay": 1.5}),
            ({"no_length": True}, lambda r: "content-length" not in r.headers and r.body == self.package),
            ({"corrupt": True}, lambda r: len(r.body) == size and r.body != self.package and
             sum(a != b for a, b in zip(r.body, self.package)) == 1),
        ]
        for row, (fault, check) in enumerate(table):
            with self.subTest(fault=fault):
                self.site.set_faults({PACKAGE: fault})
                self.requests_before = len(self.site.requests())
                # Each row's request carries its own query, so that the record of an earlier row's answer,
                # which the site may write only after this row's request began (a cut connection's is
                # written late), cannot be taken for this one's. Faults match the path without it.
                self.fetched = PACKAGE + "?row=" + str(row)
                self.assertTrue(check(fetch(self.site.https, self.fetched)))

    def test_short_answers_cover_less_of_a_range(self):
        """A 206 carries at most that many bytes of the range asked for, with a Content-Range and a length
        that say so; an answer without a range is whole."""
        size = len(self.package)
        self.site.set_faults({PACKAGE: {"short_answers": 5000}})
        for wanted, first, last in (("bytes=100-20099", 100, 5099), ("bytes=70000-", 70000, 74999),
                                    (f"bytes={size - 10}-", size - 10, size - 1)):
            with self.subTest(wanted):
                reply = fetch(self.site.https, PACKAGE, headers={"Range": wanted})
                self.assertEqual(reply.status, 206)
                self.assertEqual(reply.headers["content-range"], f"bytes {first}-{last}/{size}")
                self.assertEqual(reply.headers["content-length"], str(last - first + 1))
                self.assertEqual(reply.body, self.package[first:last + 1])
        whole = fetch(self.site.https, PACKAGE)
        self.assertEqual((whole.status, whole.body), (200, self.package))

    def test_head_requests_see_status_faults(self):
        self.site.set_faults({"/probe": {"status": 407}})
        self.assertEqual(fetch(self.site.http, "/probe", "HEAD").status, 407)
        self.site.set_faults({"/probe": None})
        self.assertEqual(fetch(self.site.http, "/probe", "HEAD").status, 200)

    def test_limited_fault_and_prefix_fault(self):
        self.site.set_faults({PACKAGE: {"status": 500, "times": 2}})
        self.assertEqual([fetch(self.site.https, PACKAGE).status for _ in range(3)], [500, 500, 200])
        self.site.set_faults({"/qvm/*": {"status": 404}})
        self.assertEqual(fetch(self.site.https, "/qvm/au.msi").status, 404)
        self.assertEqual(fetch(self.site.https, "/probe").status, 200)
        self.site.clear_faults()
        self.assertEqual(fetch(self.site.https, "/qvm/au.msi").status, 200)

    def test_fault_given_at_start(self):
        # One use, set on the command line; the first request of this path in the run meets it.
        with Site.start(WORLD, faults={"/applet/quillLatestVersion.xml": {"status": 404, "times": 1}}) as site:
            first = fetch(site.https, "/applet/quillLatestVersion.xml")
            second = fetch(site.https, "/applet/quillLatestVersion.xml")
        self.assertEqual((first.status, second.status), (404, 200))
        root = ElementTree.fromstring(second.body)
        self.assertEqual(root.tag, "qvmVersions")
        families = root.findall("family")
        self.assertEqual(len([f for f in families if "default" in f.attrib]), 1)
        for family in families:
            self.assertTrue(family.get("baselineVersion") and family.get("latestVersion"))

    def test_configuration_document(self):
        reply = fetch(self.site.https, "/qvm/installer-config.xml")
        self.assertEqual(reply.status, 200)
        info = ElementTree.fromstring(reply.body).find("information")
        self.assertEqual(info.get("version"), "1.0")
        self.assertEqual(info.get("{http://www.w3.org/XML/1998/namespace}lang"), "en")
        text = {child.tag: (child.text or "") for child in info}
        self.assertEqual(text["msi-url"], self.site.https + "/qvm")
        self.assertEqual(text["post-status"], self.site.https + "/ping")
        self.assertEqual(text["cntry-lookup"], self.site.http + "/country")
        self.assertEqual(text["sponsor-info"], self.digests["quill_sp.dll"])
        self.assertEqual(text["online-options"], "SPWEB=" + self.site.https + "/sp")
        self.assertIn("offline-options", text)
        self.assertIn("sponsor-preference", text)
        # Every address in it leads somewhere real.
        for name in ("qvm1.8.0_65full.msi", "qvm1.8.0_65patch.msi", "au.msi"):
            body = fetch(self.site.https, "/qvm/" + name).body
            self.assertEqual(hashlib.sha256(body).hexdigest(), self.digests[name])
        partner = fetch(self.site.https, "/sp/quill_sp.dll").body
        self.assertEqual(hashlib.sha256(partner).hexdigest(), text["sponsor-info"])
        # Each language's banner is a picture of the page's banner size in that language's colour.
        for tag in ("de", "ja", "pt_BR"):
            width, height, pixel = png_pixels(fetch(self.site.https, f"/qvm/QuillMarquee_{tag}.png").body)
            self.assertEqual((width, height), (456, 130))
            self.assertEqual(pixel(4, 4), banner_colour(tag))
            self.assertIn((255, 255, 255), {pixel(x, 65) for x in range(0, 456, 3)}, "no text on it")
        self.assertNotEqual(banner_colour("de"), banner_colour("ja"))
        self.assertEqual(fetch(self.site.https, "/update/1.8.0/1.8.0_65-b17.xml").body, reply.body)

    def test_partner_library_variants_carry_their_own_digest(self):
        signatures = WORLD.root / "signatures"
        for variant, original in (("self-signed", "self-signed.dll"), ("tampered", "tampered.dll"),
                                  ("unsigned", "unsigned.dll"), ("not-compressed", None)):
            with self.subTest(variant=variant), Site.start(WORLD, sponsor_variant=variant) as site:
                document = ElementTree.fromstring(fetch(site.https, "/qvm/installer-config.xml").body)
                served = fetch(site.https, "/sp/quill_sp.dll").body
                self.assertEqual(hashlib.sha256(served).hexdigest(), document.find("information/sponsor-info").text)
                self.assertNotEqual(hashlib.sha256(served).hexdigest(), self.digests["quill_sp.dll"])
                if original:
                    decoded = subprocess.run(["xz", "-d", "--format=lzma", "--stdout"], input=served,
                                             capture_output=True, check=True).stdout
                    self.assertEqual(decoded, (signatures / original).read_bytes())
                else:
                    self.assertEqual(served, (signatures / "quill_sp.dll").read_bytes())

    def test_package_variant_fault(self):
        # The runtime package served self-signed: it decodes to the fixture the trust check refuses, and its
        # digest is the one the build handed to the installer that expects it.
        self.site.set_faults({PACKAGE: {"variant": "self-signed"}})
        served = fetch(self.site.https, PACKAGE).body
        decoded = subprocess.run(["xz", "-d", "--format=lzma", "--stdout"], input=served, capture_output=True,
                                 check=True).stdout
        self.assertEqual(decoded, (WORLD.root / "signatures" / "self-signed-runtime.msi").read_bytes())
        header = (WORLD.root / "include" / "quill" / "testworld" / "variant_digests.h").read_text()
        self.assertIn(f'kChecksumFullSelfSigned = "{hashlib.sha256(served).hexdigest()}"', header)
        self.assertNotEqual(hashlib.sha256(served).hexdigest(), self.digests["qvm1.8.0_65full.msi"])
        # Ranges come from the variant's bytes too, so a resumed transfer does not mix the two.
        partial = fetch(self.site.https, PACKAGE, headers={"Range": "bytes=100-199"})
        self.assertEqual((partial.status, partial.body), (206, served[100:200]))
        for path, variant in ((PACKAGE, "none-such"), (PACKAGE, "../served"), ("/probe", "self-signed")):
            with self.subTest(path=path, variant=variant):
                self.site.set_faults({path: {"variant": variant}})
                self.assertEqual(fetch(self.site.https, path).status, 404)

    def test_country_lookup_and_probe(self):
        reply = fetch(self.site.http, "/country", "HEAD")
        self.assertEqual((reply.status, reply.headers.get("country")), (200, "US"))
        self.assertEqual(fetch(self.site.http, "/probe", "HEAD").status, 200)
        self.assertEqual(fetch(self.site.https, "/probe").status, 200)

    def test_unknown_paths_and_traversal(self):
        for path in ("/qvm/../digests.json", "/qvm/nothing.msi", "/sp/au.msi", "/elsewhere"):
            with self.subTest(path=path):
                self.assertEqual(fetch(self.site.https, path).status, 404)

    def test_ping_collector_records_body_and_headers(self):
        body = '<?xml version="1.0" encoding="UTF-8"?> <request> <pagename>ic</pagename></request>'
        reply = fetch(self.site.https, "/ping,suite7", "POST", body.encode(), {"User-Agent": "qupdate"})
        self.assertEqual(reply.status, 200)
        ping = self.site.pings()[-1]
        self.assertEqual((ping["path"], ping["body"], ping["headers"]["User-Agent"]),
                         ("/ping,suite7", body, "qupdate"))
        self.assertEqual(fetch(self.site.https, "/ping").status, 405)
        logged = [r for r in self.site.requests() if r["path"] == "/ping,suite7"]
        self.assertEqual((logged[-1]["method"], logged[-1]["user_agent"]), ("POST", "qupdate"))

    def test_stops_itself_after_its_time_limit(self):
        with tempfile.TemporaryDirectory() as folder:
            address = pathlib.Path(folder) / "address.json"
            process = subprocess.Popen([sys.executable, str(HERE.parent / "site" / "server.py"), "--served",
                                        str(WORLD.served), "--pki", str(WORLD.pki), "--address-file",
                                        str(address), "--time-limit", "1"])
            self.assertEqual(process.wait(timeout=120), 0)
            written = json.loads(address.read_text())
            self.assertTrue(written["https"].startswith("https://localhost:"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
