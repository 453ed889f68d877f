#!/usr/bin/env python3
"""The site's fault switches as a program inside the prefix meets them through WinINet (the installer's HTTP
stack): one table of faults on a package path, each checked on status, status text, Content-Length, the
bytes that arrived and their digest. Needs QTW_BUILD, WINEPREFIX."""
import pathlib
import re
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "scenarios"))
from harness import Prefix, Site, World  # noqa: E402

PATH = "/qvm/qvm1.8.0_65full.msi"


def parse(output):
    fields = dict(re.findall(r"([a-z0-9-]+)=(\S*)", output))
    reason = re.search(r"^reason=(.*?)\r?$", output, re.M)
    fields["reason"] = reason.group(1) if reason else None
    return fields


class SiteThroughWinInet(unittest.TestCase):
    def test_fault_table(self):
        world = World.from_environment()
        size = str((world.served / "qvm1.8.0_65full.msi").stat().st_size)
        digest = world.digests()["qvm1.8.0_65full.msi"]
        intact = lambda f: f["status"] == "200" and f["bytes"] == size and f["sha256"] == digest
        table = [
            (None, lambda f: intact(f) and f["length"] == size and f["read-error"] == "0"),
            ({"status": 404}, lambda f: f["status"] == "404"),
            ({"status": 407}, lambda f: f["status"] == "407"),
            ({"status": 500}, lambda f: f["status"] == "500"),
            ({"status": 403, "reason": "Export Denied"},
             lambda f: f["status"] == "403" and "Export Denied" in f["reason"]),
            ({"status": 403}, lambda f: f["status"] == "403" and "Export Denied" not in f["reason"]),
            ({"drop_after": 1000}, lambda f: f["status"] == "200" and f["length"] == size and
             int(f["bytes"]) == 1000 and f["sha256"] != digest),
            ({"corrupt": True}, lambda f: f["status"] == "200" and f["bytes"] == size and f["sha256"] != digest),
            ({"no_length": True}, lambda f: intact(f) and f["length"] == "-1"),
            ({"throttle": 400000}, intact),
            ({"delay": 1}, intact),
        ]
        with Prefix.clone(world, "site-wininet") as prefix, Site.start(world) as site:
            for fault, check in table:
                with self.subTest(fault=fault):
                    site.set_faults({PATH: fault})
                    output = prefix.wine([str(world.bin / "qtw_fetch.exe"), site.https + PATH]).stdout
                    self.assertTrue(check(parse(output)), output)


if __name__ == "__main__":
    unittest.main(verbosity=2)
