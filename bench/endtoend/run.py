#!/usr/bin/env python3
"""The installer's whole silent installation against what an administrator would script instead, side by
side in one run, on the same runtime package from the same local HTTPS site on this machine:

  ours      QuillOnlineSetup.exe /s /installurl=<site> under Wine, in a fresh copy of a new prefix
  scripted  curl of the same compressed package from the same site (the test root CA trusted),
            sha256sum checked against the package's digest, xz --format=lzma -d, then
            wine msiexec /i <msi> /qn in a fresh prefix of its own
  floor     bench_install_floor.exe (built beside the bench with -DQUILL_BUILD_BENCH=ON): the platform's part
            of ours' job alone, bare: the document, the package hashed and decoded as it arrives with au.msi
            beside it, WinVerifyTrust, MsiInstallProduct of both; no log, no checks, no pings

The sides take turns going first, second and third, so that a drift of the
machine's load hits all alike; the report gives every repeat, the medians and their ratio, and each
side's steps: the scripted side's four commands timed one by one, ours from its log records' times
(start-up and configuration document, download, digest and decode, signature, Windows Installer, the
rest: auto-update component, pings, closing steps).

The test world's runtime package is a few kilobytes, so the bench makes one of a real package's size at
bench time in the build folder (never in the default build): the test world's "qvm1.8.0_65full.msi" with
padding in its bin folder (this machine's shared libraries: real program code, which the package's cabinet
compresses as it would a runtime), signed with the test maker's key and compressed like every served
package. The installer accepts only the runtime package whose digest it was built with, so the bench links a
copy of the build's installer whose digest table names the new package: the objects that include the test
world's digests are recompiled against the new digest and the installer is relinked from the build's own
commands, into the bench's folder. The build's own files are not changed. Both are remade only when the build's
installer or the fixtures change.

Whole-run memory (--memory-mib, default 256; 0 leaves it out): a second package of that size (random padding,
so that the cabinet cannot shrink it), one silent installation with the installer's Wine process sampled every
10 ms from /proc, and the scripted side on the same file (curl's and xz's peak resident sizes from GNU time,
msiexec sampled like the installer). This Wine answers GetProcessMemoryInfo from the same figures:
PeakWorkingSetSize is VmHWM (the kernel's peak resident size) and PagefileUsage, the private bytes, is RssAnon
(private resident memory), while PrivateUsage stays 0. Wine's own share is the same figures for the installer
asked for its usage and nothing else ("/s /h").

The fixture package's custom action pauses 300 ms after each progress report by default; both prefixes set its
pause to 0 (knob HKCU\\Software\\QuillTestWorld\\Package StepMs), so that neither side's Windows Installer
figure is the fixture's sleeping.

With --rate BYTES_PER_S the site sends the timed runtime package at most that fast on each connection, for
both sides alike, as a network whose connections are each slower than the machine would be: curl then takes
one such connection, and the installer as many as it opens.

usage: bench/endtoend/run.py [--build DIR] [--repeats R] [--size-mb MB] [--memory-mib MIB] [--memory-repeats N]
                             [--rate BYTES_PER_S]
       (DIR: a Windows test-world build, built; default build/testworld)
"""
import argparse
import contextlib
import datetime
import json
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parent.parent
sys.path.insert(0, str(REPO / "testworld" / "scenarios"))
import harness  # noqa: E402 - the test world's harness, found through the path above

from memory import Sampler, native_peak  # noqa: E402 - beside this script
from packages import EXE_TARGET, RUNTIME, Package, run  # noqa: E402 - beside this script

KNOB_KEY = r"HKCU\Software\QuillTestWorld\Package"


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(REPO / "build" / "testworld"))
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--size-mb", type=float, default=57, help="served size of the timed package (MB)")
    parser.add_argument("--memory-mib", type=int, default=256, help="size of the memory run's package; 0: none")
    parser.add_argument("--memory-repeats", type=int, default=1)
    parser.add_argument("--rate", type=int, default=0, help="per-connection throttle of the timed package; 0: none")
    return parser.parse_args()


RECORD = re.compile(r"^\[(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}), [^\]]*\]\r?\n\t\w+: (.*)$", re.M)

# Where each of ours' steps ends, as the first record after the previous mark whose text holds all the words.
MARKS = [
    ("config", ["HttpConnection::connect(url=", "installer-config.xml"]),
    ("download_start", ["HttpConnection::connect(url=", RUNTIME]),
    ("download_end", ["Downloading finished"]),
    ("verify", ["Msi file from URL="]),
    ("signature", ["Verify integrity of"]),
    ("installation", ["szInstallerOptions"]),
    ("installed", ["MsiInstallProduct(", RUNTIME, "succeeded"]),
    ("end", ["Wrapper exit code:"]),
]

STEPS = [  # (name, from mark, to mark)
    ("start-up", "first", "config"),
    ("document", "config", "download_start"),
    ("download", "download_start", "download_end"),
    ("country", "download_end", "verify"),
    ("digest+decode", "verify", "signature"),
    ("signature", "signature", "installation"),
    ("Windows Installer", "installation", "installed"),
    ("after", "installed", "end"),
]


def log_marks(text):
    """Epoch seconds of each mark in the log of one run (Wine writes local time, as this process reads it)."""
    records = [(datetime.datetime.strptime(m.group(1), "%Y/%m/%d %H:%M:%S.%f").timestamp(), m.group(2))
               for m in RECORD.finditer(text)]
    if not records:
        raise SystemExit("the installer wrote no log records")
    marks = {"first": records[0][0]}
    at = 0
    for name, words in MARKS:
        for index in range(at, len(records)):
            if all(word in records[index][1] for word in words):
                marks[name] = records[index][0]
                at = index
                break
        else:
            raise SystemExit(f"no log record marks '{name}' ({' '.join(words)}): has the log changed?")
    return marks


# --- the bench --------------------------------------------------------------------------------------------
class Bench:
    def __init__(self, args):
        self.args = args
        self.build = pathlib.Path(args.build).resolve()
        if not (self.build / EXE_TARGET).exists():
            sys.exit(f"{self.build / EXE_TARGET} missing: build the testworld preset first")
        if not (self.build / "testworld" / "pki" / "ca.pem").exists():
            sys.exit(f"{self.build}/testworld missing: build the test world first")
        for tool in ("curl", "xz", "sha256sum", "ninja", "wixl", "osslsigncode"):
            if not shutil.which(tool):
                sys.exit(f"{tool} missing: bash scripts/install-deps.sh")
        self.work = self.build / "bench" / "endtoend"
        self.floor_exe = self.work / "bench_install_floor.exe"
        if not self.floor_exe.exists():
            sys.exit(f"{self.floor_exe} missing: configure the build with -DQUILL_BUILD_BENCH=ON and build it")
        self.work.mkdir(parents=True, exist_ok=True)
        self.prefix = self.work / "wineprefix"
        self.ca = self.build / "testworld" / "pki" / "ca.pem"

    # --- prefixes -----------------------------------------------------------------------------------------
    def make_prefix(self):
        if not (self.prefix.parent / (self.prefix.name + ".pristine") / "system.reg").exists():
            run([str(REPO / "scripts" / "wine-prefix.sh"), "setup", str(self.prefix),
                 str(self.build / "prefix-setup.d")], stdout=subprocess.DEVNULL)
            run([str(REPO / "scripts" / "wine-prefix.sh"), "stop", str(self.prefix)])

    def fresh(self, world, name):
        """A fresh prefix (a copy of the pristine one) with the fixture's pauses off."""
        prefix_context = harness.Prefix.clone(world, name)
        prefix = prefix_context.__enter__()
        prefix.reg_add(KNOB_KEY, "StepMs", 0)
        return prefix_context, prefix

    def installed(self, prefix, what):
        products = prefix.installed_products()
        if not any("6B32180065F0" in json.dumps(product) for product in products):
            raise SystemExit(f"{what}: the runtime is not installed afterwards: {products}")

    # --- one side -----------------------------------------------------------------------------------------
    def ours(self, package, site, sample=False):
        context, prefix = self.fresh(package.world(), "ours")
        try:
            command = [harness.windows_path(package.exe), "/s", f"/installurl={site.config_url}"]
            sampler = Sampler(prefix.path) if sample else None
            if sampler:
                sampler.__enter__()
            started_epoch, started = time.time(), time.perf_counter()
            result = prefix.wine(command, timeout=900)
            seconds = time.perf_counter() - started
            ended_epoch = time.time()
            if sampler:
                sampler.__exit__()
            if result.returncode != 0:
                raise SystemExit(f"the installer ended with {result.returncode}:\n{prefix.installer_log()}")
            self.installed(prefix, "ours")
            log = prefix.installer_log() or ""
            # The last run's log stays beside the figures, for the records the steps do not show.
            (self.work / "last-ours.log").write_text(log)
            marks = log_marks(log)
            steps = {name: marks[to] - marks[since] for name, since, to in STEPS}
            steps["Wine start and exit"] = (marks["first"] - started_epoch) + (ended_epoch - marks["end"])
            # The run's timeline: each phase's start and end in seconds from the launch.
            timeline = [("Wine start", 0.0, marks["first"] - started_epoch)]
            timeline += [(name, marks[since] - started_epoch, marks[to] - started_epoch) for name, since, to in STEPS]
            timeline.append(("exit", marks["end"] - started_epoch, ended_epoch - started_epoch))
            return {"seconds": seconds, "steps": steps, "timeline": timeline,
                    "peak": sampler.peak("QuillOnlineSetup") if sampler else None,
                    "processes": sampler.all_peaks() if sampler else None}
        finally:
            context.__exit__(None, None, None)

    def scripted(self, package, site, sample=False):
        context, prefix = self.fresh(package.world(), "scripted")
        folder = self.work / "scripted"
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir()
        compressed, msi = folder / (RUNTIME + ".lzma"), folder / RUNTIME
        try:
            steps, peaks = {}, {}
            started = time.perf_counter()
            steps["download"], peaks["curl"] = native_peak(
                ["curl", "--silent", "--show-error", "--fail", "--cacert", str(self.ca), "--output",
                 str(compressed), f"{site.https}/qvm/{RUNTIME}"], self.work)
            at = time.perf_counter()
            digest = subprocess.run(["sha256sum", str(compressed)], check=True, capture_output=True,
                                    text=True).stdout.split()[0]
            steps["digest"] = time.perf_counter() - at
            if digest != package.digest:
                raise SystemExit("scripted: the downloaded package's digest differs")
            steps["decode"], peaks["xz"] = native_peak(["xz", "--format=lzma", "-d", str(compressed)], self.work)
            sampler = Sampler(prefix.path) if sample else None
            if sampler:
                sampler.__enter__()
            at = time.perf_counter()
            result = prefix.wine(["msiexec", "/i", harness.windows_path(msi), "/qn"], timeout=900)
            steps["Windows Installer"] = time.perf_counter() - at
            seconds = time.perf_counter() - started
            if sampler:
                sampler.__exit__()
                peaks["msiexec"] = sampler.peak("msiexec")
                peaks["processes"] = sampler.all_peaks()
            if result.returncode != 0:
                raise SystemExit(f"msiexec ended with {result.returncode}")
            self.installed(prefix, "scripted")
            return {"seconds": seconds, "steps": steps, "peaks": peaks}
        finally:
            context.__exit__(None, None, None)
            shutil.rmtree(folder, ignore_errors=True)

    def floor(self, package, site, sample=False):
        """The bare program of the platform's part (bench_install_floor.exe): the document, the package
        hashed and decoded as it arrives, the auto-update package beside it, the signature, both
        packages' Windows Installer runs; nothing else."""
        context, prefix = self.fresh(package.world(), "floor")
        folder = self.work / "floor"
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir()
        try:
            command = [harness.windows_path(self.floor_exe), site.config_url, f"{site.https}/qvm/{RUNTIME}",
                       f"{site.https}/qvm/au.msi", harness.windows_path(folder)]
            started = time.perf_counter()
            result = prefix.wine(command, timeout=900)
            seconds = time.perf_counter() - started
            if result.returncode != 0:
                raise SystemExit(f"bench_install_floor ended with {result.returncode}: {result.stderr}")
            fields = dict(word.split("=", 1) for word in result.stdout.split())
            if fields.get("sha256") != package.digest:
                raise SystemExit("floor: the downloaded package's digest differs")
            self.installed(prefix, "floor")
            steps = {name: float(fields[name]) for name in ("document", "download", "signature", "runtime", "au")}
            steps["Wine start and exit"] = seconds - float(fields["seconds"])
            return {"seconds": seconds, "steps": steps}
        finally:
            context.__exit__(None, None, None)
            shutil.rmtree(folder, ignore_errors=True)

    def usage_only(self, package):
        """Wine's own share of the installer's memory: the same program asked for its usage only."""
        context, prefix = self.fresh(package.world(), "usage")
        try:
            with Sampler(prefix.path) as sampler:
                prefix.wine([harness.windows_path(package.exe), "/s", "/h"])
            return sampler.peak("QuillOnlineSetup")
        finally:
            context.__exit__(None, None, None)

    # --- the run ------------------------------------------------------------------------------------------
    def run(self):
        args = self.args
        timed = Package(self, f"package-{args.size_mb:g}mb", int(args.size_mb * 1000 * 1000), "libraries")
        timed.make()
        memory = None
        if args.memory_mib:
            memory = Package(self, f"package-{args.memory_mib}mib", args.memory_mib << 20, "random")
            memory.make()
        self.make_prefix()
        load_before = os.getloadavg()
        rows = []
        throttle = {"/qvm/qvm1.8.0_65full.msi": {"throttle": args.rate}} if args.rate else {}
        with (harness.Site.start(timed.world(), faults=throttle, time_limit=3600) if args.repeats
              else contextlib.nullcontext()) as site:
            if args.repeats:
                self.ours(timed, site)  # the first run after set-up fills the page cache: not counted
            for repeat in range(args.repeats):
                row = {}
                # Each side goes first, second and third in turn.
                sides = [("ours", self.ours), ("scripted", self.scripted), ("floor", self.floor)]
                turn = repeat % len(sides)
                for key, side in sides[turn:] + sides[:turn]:
                    row[key] = side(timed, site)
                rows.append(row)
                ours, scripted = row["ours"]["seconds"], row["scripted"]["seconds"]
                print(f"repeat {repeat + 1}: ours {ours:.3f} s, scripted {scripted:.3f} s, ratio "
                      f"{ours / scripted:.3f}, floor {row['floor']['seconds']:.3f} s", flush=True)
        load_after = os.getloadavg()
        memory_rows = []
        if memory:
            with harness.Site.start(memory.world(), time_limit=3600) as site:
                for _ in range(args.memory_repeats):
                    memory_rows.append({"ours": self.ours(memory, site, sample=True),
                                        "scripted": self.scripted(memory, site, sample=True),
                                        "usage": self.usage_only(memory)})
                    print(f"memory run {len(memory_rows)}: ours {memory_rows[-1]['ours']['peak'][0]:.1f} MiB "
                          f"VmHWM", flush=True)
        self.report(timed, rows, memory, memory_rows, load_before, load_after)

    def report(self, timed, rows, memory, memory_rows, load_before, load_after):
        if rows:
            self.report_times(timed, rows, load_before, load_after)
        if memory_rows:
            self.report_memory(memory, memory_rows)
        with open(self.work / "last-run.json", "w") as out:
            json.dump({"rows": rows, "memory": memory_rows}, out, indent=1)

    def report_times(self, timed, rows, load_before, load_after):
        med = statistics.median
        ours = med([r["ours"]["seconds"] for r in rows])
        scripted = med([r["scripted"]["seconds"] for r in rows])
        print()
        print(f"runtime package: {timed.served.stat().st_size} bytes served (LZMA), {timed.msi.stat().st_size} "
              f"bytes as MSI; {len(rows)} repeats, alternating; medians in seconds")
        if self.args.rate:
            print(f"the package sent at most {self.args.rate} bytes/s on each connection, to both sides")
        print(f"load average before {load_before[0]:.1f}, after {load_after[0]:.1f} "
              f"({os.cpu_count()} cores; other work on the machine was not stopped)")
        print(f"{'repeat':>6} {'ours':>8} {'scripted':>9} {'ratio':>7}")
        for i, r in enumerate(rows, 1):
            print(f"{i:>6} {r['ours']['seconds']:8.3f} {r['scripted']['seconds']:9.3f} "
                  f"{r['ours']['seconds'] / r['scripted']['seconds']:7.3f}")
        print(f"{'median':>6} {ours:8.3f} {scripted:9.3f} {ours / scripted:7.3f}   (ratio of the medians; "
              f"median of the ratios {med([r['ours']['seconds'] / r['scripted']['seconds'] for r in rows]):.3f})")
        print()
        print("ours, from its log records (medians):")
        for name in [s[0] for s in STEPS] + ["Wine start and exit"]:
            print(f"  {name:<22} {med([r['ours']['steps'][name] for r in rows]):7.3f}")
        print("timeline of ours' last repeat (seconds from the launch):")
        print(f"  {'phase':<22} {'start':>7} {'end':>7} {'length':>7}")
        for name, start, end in rows[-1]["ours"]["timeline"]:
            print(f"  {name:<22} {start:7.3f} {end:7.3f} {end - start:7.3f}")
        print("scripted, each command (medians):")
        for name in ("download", "digest", "decode", "Windows Installer"):
            print(f"  {name:<22} {med([r['scripted']['steps'][name] for r in rows]):7.3f}")
        print("side by side (ours / scripted):")
        pairs = [("download", ["download"], ["download"]),
                 ("digest + decode", ["digest+decode"], ["digest", "decode"]),
                 ("Windows Installer", ["Windows Installer"], ["Windows Installer"])]
        for label, mine, theirs in pairs:
            a = med([sum(r["ours"]["steps"][k] for k in mine) for r in rows])
            b = med([sum(r["scripted"]["steps"][k] for k in theirs) for r in rows])
            print(f"  {label:<22} {a:7.3f} {b:7.3f}  {a / b:6.3f}")
        rest = med([r["ours"]["seconds"] - sum(r["ours"]["steps"][k] for k in ("download", "digest+decode",
                                                                                "Windows Installer"))
                    for r in rows])
        print(f"  ours' other work {rest:.3f} s: Wine start and exit, start-up, the configuration document and "
              f"reachability, country, signature, the auto-update component, pings, closing steps")
        print("(scripted's curl and msiexec include their process start; ours' download is its first request for "
              "the package to the end of all transfers, its Windows Installer the in-process installation)")
        floor = med([r["floor"]["seconds"] for r in rows])
        print()
        print(f"the platform's floor (bench_install_floor.exe, the same job bare): {floor:.3f} s; ours / floor "
              f"{ours / floor:.3f}, scripted / floor {scripted / floor:.3f}, floor / scripted {floor / scripted:.3f}")
        for name in ("document", "download", "signature", "runtime", "au", "Wine start and exit"):
            print(f"  {name:<22} {med([r['floor']['steps'][name] for r in rows]):7.3f}")
        print("  (document: InternetOpen and the configuration document, the first TLS connection; download: the "
              "package hashed and decoded as it arrives, au.msi beside it; runtime, au: MsiInstallProduct)")

    def report_memory(self, memory, runs):
        med = statistics.median
        pick = lambda values, index: med([v[index] for v in values])
        ours = [r["ours"]["peak"] for r in runs]
        usage = [r["usage"] for r in runs]
        print()
        print(f"whole-run peak memory, {memory.served.stat().st_size} byte package ({memory.msi.stat().st_size} "
              f"bytes as MSI), {len(runs)} run(s) of each, medians (MiB):")
        print(f"  {'':<46} {'VmHWM':>8} {'RssAnon':>8} {'seconds':>8}")
        print(f"  {'ours: the installer process':<46} {pick(ours, 0):8.1f} {pick(ours, 1):8.1f} "
              f"{med([r['ours']['seconds'] for r in runs]):8.1f}")
        print(f"  {'ours asked for its usage only (/s /h)':<46} {pick(usage, 0):8.1f} {pick(usage, 1):8.1f}")
        print(f"  {'ours less that (the run itself)':<46} {pick(ours, 0) - pick(usage, 0):8.1f} "
              f"{pick(ours, 1) - pick(usage, 1):8.1f}")
        print(f"  {'scripted: curl':<46} {med([r['scripted']['peaks']['curl'] for r in runs]):8.1f}")
        print(f"  {'scripted: xz --format=lzma -d':<46} {med([r['scripted']['peaks']['xz'] for r in runs]):8.1f}")
        msiexec = [r["scripted"]["peaks"]["msiexec"] for r in runs]
        print(f"  {'scripted: msiexec /i /qn, its largest process':<46} {pick(msiexec, 0):8.1f} "
              f"{pick(msiexec, 1):8.1f} {med([r['scripted']['seconds'] for r in runs]):8.1f}")
        print("  (VmHWM: the kernel's peak resident size, Wine's PeakWorkingSetSize; RssAnon: the largest private "
              "resident size sampled every 10 ms, Wine's PagefileUsage; curl and xz: peak resident size, GNU time)")
        print("  every Wine process seen in the last run, VmHWM / RssAnon MiB:")
        for side in ("ours", "scripted"):
            table = runs[-1][side]["processes"] if side == "ours" else runs[-1][side]["peaks"]["processes"]
            listed = ", ".join(f"{name} {hwm:.0f}/{anon:.0f}" + (f" ({count} processes)" if count > 1 else "")
                               for name, (hwm, anon, count) in sorted(table.items()))
            print(f"    {side}: {listed}")

if __name__ == "__main__":
    Bench(parse_args()).run()
