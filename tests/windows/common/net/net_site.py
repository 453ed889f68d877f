#!/usr/bin/env python3
"""The distribution site the connection tests talk to, run as a ctest fixture.

    net_site.py start SITE_DIR PKI_DIR   writes the served fixtures, starts the site in the background with
                                         the fault table below, waits for SITE_DIR/address.json
    net_site.py stop SITE_DIR            stops the site that `start` left running there

The site binds 127.0.0.1 only and ends by itself after its time limit if `stop` never comes. Every served
file holds the byte pattern (i * 7 + 3) % 251, which the tests compute as well, except the LZMA package
"slow.lzma" and its copy "gapslow.lzma", whose content (bytes from a seeded generator, so that they do not
compress away) is written beside them as "slow.content".
"""
import json
import lzma
import os
import random
import pathlib
import signal
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
SERVER = HERE.parent.parent.parent.parent / "testworld" / "site" / "server.py"
MIB = 1048576
TIME_LIMIT = 1800

# name -> size in bytes
FILES = {
    "small.bin": 200000,
    "exact.bin": MIB,
    "over.bin": MIB + 1,
    "big.bin": 3 * MIB,
    "drop.bin": MIB,
    "dropfile.bin": 3 * MIB,
    "nolength-small.bin": 200000,
    "nolength-exact.bin": MIB,
    "nolength-over.bin": MIB + 1,
    "huge-length.bin": 200000,
    "stall.bin": 200000,
    "norange.bin": 200000,
    "empty.bin": 0,
    "starrange.bin": 200000,
    "gapfile.bin": 3 * MIB,
    "gaprestart.bin": 3 * MIB,
    "short.bin": 3 * MIB,
}

# The cut-off downloads are throttled so that the cut comes well after the response's head has been read:
# a connection reset drops what the client has not read yet, and the failure would then show in connect.
FAULTS = {
    "/status/400": {"status": 400},
    "/status/403": {"status": 403, "reason": "Forbidden"},
    "/status/403-export": {"status": 403, "reason": "Export Denied by policy"},
    "/status/407": {"status": 407},
    "/status/500": {"status": 500},
    "/qvm/drop.bin": {"drop_after": 300000, "throttle": 1000000},
    "/qvm/dropfile.bin": {"drop_after": 500000, "throttle": 2000000},
    # One test each: the second request (a piece beside the first) is cut while the others are under way.
    # The first request of a plain file is slower than the pieces, so that it is still running when the
    # cut comes; the package's first request runs alone, and its pieces get time to start. The package's
    # pieces start together, so any of them may be the second request: its cut comes before the end of
    # the smallest.
    "/qvm/gapfile.bin": {"sequence": [{"throttle": 200000}, {"drop_after": 150000}], "throttle": 2000000},
    "/qvm/gaprestart.bin": {"sequence": [{"throttle": 200000}, {"drop_after": 150000}], "throttle": 2000000},
    "/qvm/gapslow.lzma": {"sequence": [{}, {"drop_after": 200000}], "throttle": 1000000},
    "/qvm/nolength-small.bin": {"no_length": True},
    "/qvm/nolength-exact.bin": {"no_length": True},
    "/qvm/nolength-over.bin": {"no_length": True},
    # Hostile peers: a length past 2^31 with a short body, one that says nothing, one that goes quiet in
    # the middle of the body, redirects (followed by the system unless the caller checks them).
    "/qvm/huge-length.bin": {"length": 3000000000},
    "/silent": {"silent": 20},
    "/qvm/stall.bin": {"stall_after": 100000, "stall": 20},
    "/qvm/norange.bin": {"no_ranges": True},
    "/qvm/starrange.bin": {"range_length_unknown": True},
    # A cache that answers every range with less than was asked for.
    "/qvm/short.bin": {"short_answers": 100000},
    # A connection slower than the package's decoder.
    "/qvm/slow.lzma": {"throttle": 1000000},
    "/redirect/allowed": {"redirect": "{https}/qvm/small.bin"},
    "/redirect/relative": {"redirect": "/qvm/small.bin"},
    "/redirect/http": {"redirect": "{http}/qvm/small.bin"},
    "/redirect/other-host": {"redirect": "https://127.0.0.1:{https_port}/qvm/small.bin"},
    "/redirect/loop": {"redirect": "{https}/redirect/loop"},
}


def pattern(size):
    period = bytes((i * 7 + 3) % 251 for i in range(251))
    return (period * (size // 251 + 1))[:size]


def running_site(site_dir):
    """The pid of the site `start` left in site_dir, when it still runs."""
    address = site_dir / "address.json"
    if not address.exists():
        return None
    pid = json.loads(address.read_text()).get("pid")
    try:
        command = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
    except OSError:
        return None
    return pid if str(address).encode() in command else None


def stop(site_dir):
    pid = running_site(site_dir)
    if pid:
        os.kill(pid, signal.SIGTERM)
        for _ in range(200):
            if not pathlib.Path(f"/proc/{pid}").exists():
                break
            time.sleep(0.05)
    (site_dir / "address.json").unlink(missing_ok=True)
    return 0


def start(site_dir, pki):
    stop(site_dir)
    served = site_dir / "served"
    served.mkdir(parents=True, exist_ok=True)
    for name, size in FILES.items():
        target = served / name
        if not target.exists() or target.stat().st_size != size:
            target.write_bytes(pattern(size))
    content = served / "slow.content"
    if not content.exists() or not (served / "slow.lzma").exists() or not (served / "gapslow.lzma").exists():
        data = random.Random(1951).randbytes(3 * MIB)
        content.write_bytes(data)
        (served / "slow.lzma").write_bytes(lzma.compress(data, format=lzma.FORMAT_ALONE))
        (served / "gapslow.lzma").write_bytes((served / "slow.lzma").read_bytes())
    for log in ("requests.jsonl", "pings.jsonl"):
        (site_dir / log).unlink(missing_ok=True)
    (site_dir / "faults.json").write_text(json.dumps(FAULTS))
    address = site_dir / "address.json"
    args = [sys.executable, str(SERVER), "--served", str(served), "--pki", str(pki), "--address-file", str(address),
            "--request-log", str(site_dir / "requests.jsonl"), "--ping-log", str(site_dir / "pings.jsonl"),
            "--faults", "@" + str(site_dir / "faults.json"), "--time-limit", str(TIME_LIMIT)]
    # Detached from ctest's pipes, or ctest would wait for the site to end.
    with open(site_dir / "server.log", "wb") as log:
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    for _ in range(600):
        if address.exists():
            print(address.read_text().strip())
            return 0
        if process.poll() is not None:
            break
        time.sleep(0.05)
    print("the site did not start:", (site_dir / "server.log").read_text(errors="replace"), file=sys.stderr)
    if process.poll() is None:
        process.terminate()
    return 1


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "start":
        return start(pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3]))
    if len(sys.argv) == 3 and sys.argv[1] == "stop":
        return stop(pathlib.Path(sys.argv[2]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
