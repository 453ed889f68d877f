#!/usr/bin/env python3
"""Two instances of the test world's site for the country lookup tests, run as a ctest fixture: one answers
"COUNTRY: DE", the other "COUNTRY: USA" (a value of the wrong length).

    country_site.py start DIR PKI_DIR DIGESTS   starts both, waits for DIR/<name>.json
    country_site.py stop DIR                    stops them

They bind 127.0.0.1 only and end by themselves after their time limit if `stop` never comes.
"""
import json
import os
import pathlib
import signal
import subprocess
import sys
import time

SERVER = pathlib.Path(__file__).resolve().parents[4] / "testworld" / "site" / "server.py"
SITES = {"de": "DE", "usa": "USA"}
TIME_LIMIT = 1800


def stop(folder):
    for name in SITES:
        address = folder / f"{name}.json"
        if address.exists():
            pid = json.loads(address.read_text()).get("pid")
            try:
                if str(address).encode() in pathlib.Path(f"/proc/{pid}/cmdline").read_bytes():
                    os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
            address.unlink(missing_ok=True)
    return 0


def start(folder, pki, digests):
    stop(folder)
    served = folder / "served"
    served.mkdir(parents=True, exist_ok=True)
    processes = {}
    for name, country in SITES.items():
        (folder / f"{name}.jsonl").unlink(missing_ok=True)
        args = [sys.executable, str(SERVER), "--served", str(served), "--pki", str(pki), "--digests", str(digests),
                "--address-file", str(folder / f"{name}.json"), "--request-log", str(folder / f"{name}.jsonl"),
                "--country", country, "--time-limit", str(TIME_LIMIT)]
        with open(folder / f"{name}.log", "wb") as log:
            processes[name] = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                               start_new_session=True)
    for _ in range(600):
        if all((folder / f"{name}.json").exists() for name in SITES):
            return 0
        if any(process.poll() is not None for process in processes.values()):
            break
        time.sleep(0.05)
    for name in SITES:
        print(name, (folder / f"{name}.log").read_text(errors="replace"), file=sys.stderr)
    stop(folder)
    return 1


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "start":
        folder = pathlib.Path(sys.argv[2])
        folder.mkdir(parents=True, exist_ok=True)
        return start(folder, pathlib.Path(sys.argv[3]), pathlib.Path(sys.argv[4]))
    if len(sys.argv) == 3 and sys.argv[1] == "stop":
        return stop(pathlib.Path(sys.argv[2]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
