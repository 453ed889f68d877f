#!/usr/bin/env python3
"""The run's first TLS connection under Wine, and what each warm-up started at entry takes off it: the
bench_tls program (the platform's part of the installer's connection alone) against the test world's site,
one Wine process per run, every mode once per repeat, the order of the modes reversed in every other repeat
so that a drift of the machine's load hits them alike.

Each mode is the warm-ups bench_tls runs on its thread, in the order named (root: the trusted root store;
cred: the TLS provider's credentials; chain: the chain engine on a built-in certificate; rootchain: the same
on the root store's first certificate; inet: WinINet's InternetOpen), started first thing, then --gap
milliseconds of the main thread sleeping (the installer's own start-up before its first request: 80-100 ms
from its first log record, crypt32's load included) and the requests: first (a new TLS connection, HEAD),
second (GET on the kept-alive connection) and fresh (a new TLS connection once everything is warm: the
floor of a handshake in this Wine). The "joined" rows wait for the warm-up thread before the first request:
what the warm-ups take off when they have the time to end.

Nothing is sent before the first request: the site must see exactly the four requests of each run, the
first a HEAD, the second and third on the first's connection and the fourth on a new one (checked).

usage: bench/tls/run.py [--build DIR] [--repeats R] [--gap MS] [--modes LABEL,...]
       (DIR: a Windows build configured with -DQUILL_BUILD_BENCH=ON and built; default build/bench-win)
"""
import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parent.parent
sys.path.insert(0, str(REPO / "testworld" / "scenarios"))
import harness  # noqa: E402 - the test world's harness, found through the path above

MODES = [  # (label, bench_tls arguments before --gap)
    ("none", ["--warm", "none"]),
    ("root", ["--warm", "root"]),
    ("cred", ["--warm", "cred"]),
    ("chain", ["--warm", "chain"]),
    ("inet", ["--warm", "inet"]),
    ("rootchain", ["--warm", "rootchain"]),
    ("cred+chain", ["--warm", "cred,chain"]),
    ("root+chain+cred", ["--warm", "root,chain,cred"]),
    ("cred+root+chain", ["--warm", "cred,root,chain"]),
    ("cred+inet+chain", ["--warm", "cred,inet,chain"]),
    ("chain+cred+inet", ["--warm", "chain,cred,inet"]),
    ("joined none", ["--warm", "none", "--join"]),
    ("joined root", ["--warm", "root", "--join"]),
    ("joined cred", ["--warm", "cred", "--join"]),
    ("joined chain", ["--warm", "chain", "--join"]),
    ("joined rootchain", ["--warm", "rootchain", "--join"]),
    ("joined inet", ["--warm", "inet", "--join"]),
    ("joined cred+chain", ["--warm", "cred,chain", "--join"]),
    ("joined all", ["--warm", "cred,inet,chain", "--join"]),
]
FIELDS = ["first", "open", "send", "second", "fresh"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(REPO / "build" / "bench-win"))
    parser.add_argument("--repeats", type=int, default=6)
    parser.add_argument("--gap", type=int, default=80)
    parser.add_argument("--modes", help="comma-separated labels of the modes to run (default: all; none is always run)")
    args = parser.parse_args()
    modes = MODES
    if args.modes:
        wanted = args.modes.split(",")
        modes = [m for m in MODES if m[0] in wanted]
        if not any(m[0] == "none" for m in modes):
            modes.insert(0, MODES[0])
    build = pathlib.Path(args.build).resolve()
    exe = build / "bench" / "tls" / "bench_tls.exe"
    if not exe.exists():
        sys.exit(f"{exe} missing: configure {build} with -DQUILL_BUILD_BENCH=ON and build it")
    work = build / "bench" / "tls"
    prefix = work / "wineprefix"
    env = dict(os.environ, **harness.WINE_ENV, WINEPREFIX=str(prefix))
    if not (prefix / "system.reg").exists():
        subprocess.run([str(REPO / "scripts" / "wine-prefix.sh"), "setup", str(prefix),
                        str(build / "prefix-setup.d")], check=True, stdout=subprocess.DEVNULL)
    else:
        subprocess.Popen(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True).wait()
    world = harness.World(build / "testworld", prefix)
    rows = {label: [] for label, _ in modes}
    load_before = os.getloadavg()
    try:
        with harness.Site.start(world, time_limit=3600) as site:
            url = site.config_url

            def once(arguments):
                seen = len(site.requests())
                with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
                    code = subprocess.run(["wine", str(exe), *arguments, "--gap", str(args.gap), url], env=env,
                                          stdin=subprocess.DEVNULL, stdout=out, stderr=err).returncode
                    out.seek(0)
                    err.seek(0)
                    text, error = out.read().decode(), err.read().decode()
                if code != 0:
                    raise SystemExit(f"bench_tls {arguments} failed ({code}): {text}{error}")
                requests = site.requests()[seen:]
                if [q["method"] for q in requests] != ["HEAD", "GET", "GET", "HEAD"]:
                    raise SystemExit(f"bench_tls {arguments}: the site saw {[q['method'] for q in requests]}")
                peers = [q["peer"] for q in requests]
                if len(set(peers[:3])) != 1 or peers[3] == peers[0]:
                    raise SystemExit(f"bench_tls {arguments}: connections {peers}: the second and third requests "
                                     f"must reuse the first's, the fourth must open its own")
                return {k: float(v) for k, v in (item.split("=", 1) for item in text.split())}

            once(["--warm", "none"])  # the prefix's first start: not counted
            for repeat in range(args.repeats):
                order = modes if repeat % 2 == 0 else list(reversed(modes))
                for label, arguments in order:
                    rows[label].append(once(arguments))
                print(f"repeat {repeat + 1}: none {rows['none'][-1]['first'] * 1000:.1f} ms", flush=True)
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    load_after = os.getloadavg()
    med = statistics.median
    for r in rows.values():
        for x in r:
            x["end"] = x["first_at"] + x["first"]
    none = med([r["end"] for r in rows["none"]])
    print()
    print(f"first TLS connection under Wine, {args.repeats} repeats, modes alternating in order; medians in ms; "
          f"--gap {args.gap} ms; load average before {load_before[0]:.1f}, after {load_after[0]:.1f} "
          f"({os.cpu_count()} cores, other work not stopped)")
    print(f"  {'mode':<18} {'end':>6} {'min':>6} {'max':>6} {'/none':>6} {'first':>6} {'open':>5} {'send':>6} "
          f"{'second':>6} {'fresh':>5}  warm-ups (each; thread end)")
    for label, _ in modes:
        r = rows[label]
        ends = [x["end"] for x in r]
        warm = sorted(k for k in r[0] if k.startswith("warm_") and k != "warm_end")
        warm_text = " ".join(f"{k[5:]} {med([x[k] for x in r]) * 1000:.0f}" for k in warm)
        if "warm_end" in r[0]:
            warm_text += f"; end {med([x['warm_end'] for x in r]) * 1000:.0f}"
        print(f"  {label:<18} {med(ends) * 1000:6.1f} {min(ends) * 1000:6.1f} {max(ends) * 1000:6.1f} "
              f"{med(ends) / none:6.3f} {med([x['first'] for x in r]) * 1000:6.1f} "
              f"{med([x['open'] for x in r]) * 1000:5.1f} {med([x['send'] for x in r]) * 1000:6.1f} "
              f"{med([x['second'] for x in r]) * 1000:6.1f} {med([x['fresh'] for x in r]) * 1000:5.1f}  {warm_text}")
    print("(end: the first request's status, from the program's start: the main thread's DLL loads for the "
          "warm-ups, the gap, then the request; first: the request alone, from cracking the URL (wininet's load "
          "included) to the status of the first HEAD; open: its InternetOpenA; send: its HttpSendRequestA, the "
          "handshake; second: a GET on the kept-alive connection; fresh: a new TLS connection once warm; warm-ups: "
          "ms each and the thread's end from the program's start)")


if __name__ == "__main__":
    main()
