#!/usr/bin/env python3
"""Side-by-side wall times of the installer's downloader against aria2c, in one run, against the test
world's distribution site with every file throttled to the same rate per connection:

  ours N   bench_download.exe under Wine, N files, pool capacity N (one connection per file)
  aria2c   aria2c natively, the same files, -j N, one connection per file, the test root CA trusted, each
           file's SHA-256 checked (--checksum=sha-256=..., as ours checks its digests)
  ours 1   bench_download.exe with capacity 1 (one file at a time)

Fixed costs are measured in the same run, so that the ratios can be given without them too:
  start    Wine starting the program and ending at once (bench_download.exe without arguments)
  tiny N   ours N and aria2c on N files of 1 byte, not throttled: process start, TLS set-up, the
           configuration document (ours only), connections and requests, next to no body time (not 0
           bytes: aria2c stalls about a second on an empty body)
Every run's files are compared with the served ones.

The site without the throttle (F runs after the throttled repeats, default 3, sides alternating) also runs
  bare     bench_wininet.exe under Wine: WinINet's read loop alone, the same files and connections, no
           hashing: the ceiling of anything built on WinINet in this Wine (the target: ours >= 0.95 of it);
           once more with --sha256, each read hashed by CryptoAPI on its own thread, nothing overlapped
  floor    bench_wininet.exe --floor: the pieces read in order straight into one buffer of the file's
           size and one other thread hashing it in order with CryptoAPI's SHA-256, no copies, no file
           read back: the ceiling of a downloader here that must give one SHA-256 of each file
  curl     curl natively, one process per file at once, piped through tee into sha256sum (a reference) A run without the throttle shows what the site
and the loopback deliver when nothing holds them back.

At more than about 5 files aria2c's simultaneous connects outrun the site's listen backlog (the run warns);
the default 4 files stay clear of it.

With --connections C both sides may use C connections per file (aria2c -x C -s C, ours segments files of
1 MiB and more); the default 1 keeps one connection per file. --rate 0 runs without the throttle.
--repeats 0 leaves the throttled repeats out: only the runs without the throttle (and the bare loop, curl).

usage: bench/download/run.py [--build DIR] [--files N] [--size BYTES] [--rate BYTES_PER_S] [--repeats R]
                             [--connections C] [--free-runs F]
       (DIR: a Windows build configured with -DQUILL_BUILD_BENCH=ON and built; default build/bench-win)
"""
import argparse
import filecmp
import hashlib
import json
import os
import pathlib
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parent.parent
sys.path.insert(0, str(REPO / "testworld" / "scenarios"))
import harness  # noqa: E402 - the test world's harness, found through the path above


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(REPO / "build" / "bench-win"))
    parser.add_argument("--files", type=int, default=4)
    parser.add_argument("--size", type=int, default=2 << 20)
    parser.add_argument("--rate", type=int, default=512 << 10)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--connections", type=int, default=1)
    parser.add_argument("--free-runs", type=int, default=3,
                        help="runs without the throttle, sides alternating (default 3)")
    return parser.parse_args()


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = pathlib.Path(args.build).resolve()
        self.exe = self.build / "bench" / "download" / "bench_download.exe"
        self.bare_exe = self.build / "bench" / "download" / "bench_wininet.exe"
        self.pki = self.build / "testworld" / "pki"
        if not self.exe.exists():
            sys.exit(f"{self.exe} missing: configure {self.build} with -DQUILL_BUILD_BENCH=ON and build it")
        if not (self.pki / "ca.pem").exists():
            sys.exit(f"{self.pki}/ca.pem missing: build the test world first")
        if not shutil.which("aria2c"):
            sys.exit("aria2c missing: apt-get install aria2")
        self.work = self.build / "bench" / "download"
        self.prefix = self.work / "wineprefix"
        self.env = dict(os.environ, **harness.WINE_ENV, WINEPREFIX=str(self.prefix))
        self.world_root = self.work / "world"
        self.names = [f"bench-{i}.bin" for i in range(args.files)]
        self.tiny_names = [f"tiny-{i}.bin" for i in range(args.files)]

    # --- set-up ------------------------------------------------------------------------------------------
    def make_world(self):
        """A served folder of its own (the site serves /qvm/<name> from it), beside the build's PKI."""
        served = self.world_root / "served"
        if self.world_root.exists():
            shutil.rmtree(self.world_root)
        served.mkdir(parents=True)
        self.digests = {}
        for name in self.names:
            data = os.urandom(self.args.size)
            (served / name).write_bytes(data)
            self.digests[name] = hashlib.sha256(data).hexdigest()
        for name in self.tiny_names:
            (served / name).write_bytes(b"x")
            self.digests[name] = hashlib.sha256(b"x").hexdigest()
        (self.world_root / "pki").symlink_to(self.pki)
        (self.world_root / "digests.json").write_text("{}\n")
        return harness.World(self.world_root, self.prefix)

    def make_prefix(self):
        if not (self.prefix / "system.reg").exists():
            subprocess.run([str(REPO / "scripts" / "wine-prefix.sh"), "setup", str(self.prefix),
                            str(self.build / "prefix-setup.d")], check=True, stdout=subprocess.DEVNULL)
        else:
            subprocess.Popen(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True).wait()

    def stop_prefix(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    # --- one measurement ---------------------------------------------------------------------------------
    def fresh_folder(self, name):
        folder = self.work / name
        if folder.exists():
            shutil.rmtree(folder)
        folder.mkdir(parents=True)
        return folder

    def check(self, folder, names, what):
        served = self.world_root / "served"
        for name in names:
            got = folder / name
            if not got.exists() or not filecmp.cmp(got, served / name, shallow=False):
                raise SystemExit(f"{what}: {name} differs from the served file")
        leftovers = sorted(p.name for p in folder.iterdir() if p.name not in names)
        if leftovers:
            raise SystemExit(f"{what}: unexpected files left: {leftovers}")

    def wine(self, arguments, exe=None):
        """Outer wall seconds and stdout of one Wine run (output to files: Wine's helpers keep pipes open)."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            started = time.perf_counter()
            code = subprocess.run(["wine", str(exe or self.exe), *arguments], env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=err).returncode
            seconds = time.perf_counter() - started
            out.seek(0)
            err.seek(0)
            return code, seconds, out.read().decode("utf-8", "replace"), err.read().decode("utf-8", "replace")

    def ours(self, site, names, capacity):
        folder = self.fresh_folder("out-ours")
        code, seconds, out, err = self.wine([site.config_url, harness.windows_path(folder), "--capacity",
                                             str(capacity), "--connections", str(self.args.connections), *names])
        if code != 0:
            raise SystemExit(f"bench_download failed ({code}): {out}{err}")
        fields = dict(item.split("=", 1) for item in out.split())
        self.check(folder, names, f"ours capacity {capacity}")
        return {"outer": seconds, "inner": float(fields["seconds"]), "config": float(fields["config_seconds"]),
                "files": float(fields["files_seconds"])}

    def aria(self, site, names):
        folder = self.fresh_folder("out-aria")
        listing = self.work / "aria-input.txt"
        listing.write_text("".join(f"{site.https}/qvm/{name}\n  checksum=sha-256={self.digests[name]}\n"
                                   for name in names))
        command = ["aria2c", "--no-conf", "--quiet", "--max-concurrent-downloads", str(len(names)),
                   "--max-connection-per-server", str(self.args.connections), "--split", str(self.args.connections),
                   "--min-split-size", "1M", "--check-certificate=true",
                   "--ca-certificate", str(self.pki / "ca.pem"), "--file-allocation=none",
                   "--allow-overwrite=true", "--auto-file-renaming=false", "--dir", str(folder),
                   "--input-file", str(listing)]
        started = time.perf_counter()
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        seconds = time.perf_counter() - started
        if result.returncode != 0:
            raise SystemExit(f"aria2c failed ({result.returncode}): {result.stdout}{result.stderr}")
        self.check(folder, names, "aria2c")
        return {"outer": seconds}

    def bare(self, site, names, mode=None):
        """mode: None (the bare loop), "--sha256" (each read hashed on its reading thread) or "--floor"."""
        folder = self.fresh_folder("out-bare")
        pairs = [item for name in names for item in (f"{site.https}/qvm/{name}", str(self.args.size))]
        code, seconds, out, err = self.wine([*([mode] if mode else []), harness.windows_path(folder),
                                             str(self.args.connections), *pairs], exe=self.bare_exe)
        if code != 0:
            raise SystemExit(f"bench_wininet {mode or ''} failed ({code}): {out}{err}")
        fields = dict(item.split("=", 1) for item in out.split())
        self.check(folder, names, f"bare WinINet loop {mode or ''}")
        result = {"outer": seconds, "inner": float(fields["seconds"])}
        if mode == "--floor":
            for i, name in enumerate(names):
                if fields[f"sha256_{i}"] != self.digests[name]:
                    raise SystemExit(f"the floor's digest of {name} differs from the served file's")
            result["hash"] = sum(float(fields[f"hash_seconds_{i}"]) for i in range(len(names)))
            result["wait"] = sum(float(fields[f"wait_seconds_{i}"]) for i in range(len(names)))
        return result

    def curl(self, site, names):
        """One curl per file at once, each piped through tee into sha256sum; digests compared."""
        folder = self.fresh_folder("out-curl")
        started = time.perf_counter()
        pipes = []
        for name in names:
            command = (f"curl --silent --show-error --fail --cacert {shlex.quote(str(self.pki / 'ca.pem'))} "
                       f"{shlex.quote(site.https + '/qvm/' + name)} | tee {shlex.quote(str(folder / name))} "
                       f"| sha256sum")
            pipes.append(subprocess.Popen(["bash", "-o", "pipefail", "-c", command], stdin=subprocess.DEVNULL,
                                          stdout=subprocess.PIPE, text=True))
        outputs = [p.communicate()[0] for p in pipes]
        seconds = time.perf_counter() - started
        for name, pipe, output in zip(names, pipes, outputs):
            if pipe.returncode != 0 or output.split()[0] != self.digests[name]:
                raise SystemExit(f"curl: {name} failed or its digest differs")
        self.check(folder, names, "curl")
        return {"outer": seconds}

    def start_only(self):
        code, seconds, _, _ = self.wine([])
        if code != 2:
            raise SystemExit(f"bench_download without arguments answered {code}, not 2")
        return seconds

    # --- the run -----------------------------------------------------------------------------------------
    def run(self):
        args = self.args
        n = args.files
        throttle = {"/qvm/bench-*": {"throttle": args.rate}} if args.rate else {}
        world = self.make_world()
        self.make_prefix()
        rows = []
        try:
            with harness.Site.start(world, faults=throttle, time_limit=3600) as site:
                self.wine([])  # first start of the prefix's programs: not measured
                self.ours(site, self.tiny_names, n)
                for repeat in range(args.repeats):
                    # Alternating order, so that a slow drift of the machine does not favour one side.
                    row = {}
                    steps = [("ours_n", lambda: self.ours(site, self.names, n)),
                             ("aria", lambda: self.aria(site, self.names)),
                             ("ours_1", lambda: self.ours(site, self.names, 1))]
                    for key, step in (steps if repeat % 2 == 0 else list(reversed(steps))):
                        row[key] = step()
                    row["tiny_ours"] = self.ours(site, self.tiny_names, n)
                    row["tiny_aria"] = self.aria(site, self.tiny_names)
                    row["start"] = self.start_only()
                    rows.append(row)
                    print(f"repeat {repeat + 1}: ours N {row['ours_n']['outer']:.3f} s, aria2c "
                          f"{row['aria']['outer']:.3f} s, ours 1 {row['ours_1']['outer']:.3f} s", flush=True)
                site.set_faults({"/qvm/bench-*": None})
                free = []
                for repeat in range(args.free_runs):
                    steps = [("ours", lambda: self.ours(site, self.names, n)),
                             ("bare", lambda: self.bare(site, self.names)),
                             ("bare_hash", lambda: self.bare(site, self.names, "--sha256")),
                             ("floor", lambda: self.bare(site, self.names, "--floor")),
                             ("aria", lambda: self.aria(site, self.names)),
                             ("curl", lambda: self.curl(site, self.names))]
                    row = {}
                    for key, step in (steps if repeat % 2 == 0 else list(reversed(steps))):
                        row[key] = step()
                    free.append(row)
                requests = site.requests()
        finally:
            self.stop_prefix()
        self.report(rows, free, requests)

    def report(self, rows, free, requests):
        args = self.args
        n, size, rate = args.files, args.size, args.rate
        med = lambda values: statistics.median(values)
        if rows:
            self.report_throttled(rows, requests)
        self.report_free(free)
        print(json.dumps({"files": n, "size": size, "rate": rate, "rows": rows, "free": free}),
              file=open(self.work / "last-run.json", "w"))

    def report_throttled(self, rows, requests):
        args = self.args
        n, size, rate = args.files, args.size, args.rate
        med = lambda values: statistics.median(values)
        ours_n = med([r["ours_n"]["outer"] for r in rows])
        ours_n_inner = med([r["ours_n"]["inner"] for r in rows])
        ours_n_files = med([r["ours_n"]["files"] for r in rows])
        ours_n_config = med([r["ours_n"]["config"] for r in rows])
        ours_1 = med([r["ours_1"]["outer"] for r in rows])
        aria = med([r["aria"]["outer"] for r in rows])
        tiny_ours = med([r["tiny_ours"]["outer"] for r in rows])
        tiny_ours_config = med([r["tiny_ours"]["config"] for r in rows])
        tiny_aria = med([r["tiny_aria"]["outer"] for r in rows])
        start = med([r["start"] for r in rows])
        print()
        if rate:
            ideal = size / rate
            print(f"{n} files of {size} bytes, each connection throttled to {rate} bytes/s "
                  f"(ideal body time {ideal:.3f} s in parallel, {n * ideal:.3f} s one at a time); "
                  f"{args.connections} connection(s) per file; {len(rows)} repeats, medians")
        else:
            print(f"{n} files of {size} bytes, not throttled; {args.connections} connection(s) per file; "
                  f"{len(rows)} repeats, medians")
        print(f"{'repeat':>6} {'ours N':>8} {'aria2c':>8} {'ours 1':>8} {'1B ours':>8} {'1B aria':>8} "
              f"{'start':>7} {'ours N in-proc':>15} {'config':>7} {'files':>7} {'N/aria':>7} {'1/N':>6}")
        for i, r in enumerate(rows, 1):
            print(f"{i:>6} {r['ours_n']['outer']:8.3f} {r['aria']['outer']:8.3f} {r['ours_1']['outer']:8.3f} "
                  f"{r['tiny_ours']['outer']:8.3f} {r['tiny_aria']['outer']:8.3f} {r['start']:7.3f} "
                  f"{r['ours_n']['inner']:15.3f} {r['ours_n']['config']:7.3f} {r['ours_n']['files']:7.3f} "
                  f"{r['ours_n']['outer'] / r['aria']['outer']:7.3f} {r['ours_1']['outer'] / r['ours_n']['outer']:6.3f}")
        print(f"{'median':>6} {ours_n:8.3f} {aria:8.3f} {ours_1:8.3f} {tiny_ours:8.3f} {tiny_aria:8.3f} "
              f"{start:7.3f} {ours_n_inner:15.3f} {ours_n_config:7.3f} {ours_n_files:7.3f}")
        print("(seconds; 'ours N in-proc' is the downloader's own figure, 'config' its configuration document, "
              "'files' first transfer start to last end)")
        print()
        print("ratio ours N / aria2c (target at most 1.0):")
        print(f"  raw wall times                              {ours_n / aria:6.3f}")
        print(f"  Wine start-up taken off ours                {(ours_n - start) / aria:6.3f}")
        print(f"  each side's 1-byte run taken off            {(ours_n - tiny_ours) / (aria - tiny_aria):6.3f}")
        print(f"  transfers only (ours' files phase / aria2c less its 1-byte run) "
              f"{ours_n_files / (aria - tiny_aria):6.3f}")
        print(f"ratio ours 1 / ours N (ideal {n}):")
        print(f"  raw wall times                              {ours_1 / ours_n:6.3f}")
        print(f"  1-byte run taken off both                   {(ours_1 - tiny_ours) / (ours_n - tiny_ours):6.3f}")
        print(f"fixed costs: Wine start-up {start:.3f} s; ours' 1-byte run {tiny_ours:.3f} s of which the "
              f"configuration document {tiny_ours_config:.3f} s; aria2c's 1-byte run {tiny_aria:.3f} s")

        if tiny_aria > 0.5:
            # aria2c connects all at once; connects beyond the site's listen backlog wait for the
            # client's SYN retry (about 1 s), which is the site's cost, not aria2c's.
            print(f"warning: aria2c's 1-byte run took {tiny_aria:.3f} s: its simultaneous connections waited "
                  f"on the site (listen backlog), so its figures here hold time that is not its own")
        bench_gets = [q for q in requests if q["path"].startswith("/qvm/bench-")]
        heads = [q for q in requests if q["method"] == "HEAD"]
        print(f"site: {len(bench_gets)} file requests answered, {len(heads)} HEAD requests")

    def report_free(self, free):
        args = self.args
        n, size = args.files, args.size
        med = lambda values: statistics.median(values)
        total = n * size
        print(f"site without the throttle (the same files, {args.connections} connection(s) per file; seconds; "
              f"in-process: first request to last byte; MiB/s of the in-process figure where there is one):")
        mib = lambda seconds: total / seconds / (1 << 20)
        print(f"  {'run':>3} {'ours in-proc':>12} {'bare in-proc':>12} {'floor in-proc':>13} {'ours wall':>9} "
              f"{'bare wall':>9} {'aria2c':>7} {'curl':>7} {'ours/bare':>9} {'ours/floor':>10}")
        for i, f in enumerate(free, 1):
            print(f"  {i:>3} {f['ours']['files']:12.3f} {f['bare']['inner']:12.3f} {f['floor']['inner']:13.3f} "
                  f"{f['ours']['outer']:9.3f} {f['bare']['outer']:9.3f} {f['aria']['outer']:7.3f} "
                  f"{f['curl']['outer']:7.3f} {f['bare']['inner'] / f['ours']['files']:9.3f} "
                  f"{f['floor']['inner'] / f['ours']['files']:10.3f}")
        o = med([f["ours"]["files"] for f in free])
        b = med([f["bare"]["inner"] for f in free])
        ow = med([f["ours"]["outer"] for f in free])
        bw = med([f["bare"]["outer"] for f in free])
        a = med([f["aria"]["outer"] for f in free])
        c = med([f["curl"]["outer"] for f in free])
        print(f"  medians: ours {mib(o):.1f} MiB/s, bare WinINet loop {mib(b):.1f} MiB/s in-process; walls "
              f"ours {ow:.3f}, bare {bw:.3f}, aria2c --checksum {a:.3f}, curl|tee|sha256sum {c:.3f}")
        print(f"  ours' speed / the bare loop's (target at least 0.95): in-process {b / o:.3f}, walls {bw / ow:.3f}")
        bh = med([f["bare_hash"]["inner"] for f in free])
        print(f"  the bare loop hashing each read with CryptoAPI's SHA-256 on its reading thread: {mib(bh):.1f} MiB/s "
              f"in-process; ours' speed / its {bh / o:.3f}")
        fl = med([f["floor"]["inner"] for f in free])
        print(f"  the floor (pieces read in order straight into one buffer, one other thread hashing it in order "
              f"with CryptoAPI's SHA-256): {mib(fl):.1f} MiB/s in-process, its hashing thread hashing "
              f"{med([f['floor']['hash'] for f in free]):.3f} s and waiting {med([f['floor']['wait'] for f in free]):.3f} s; "
              f"ours' speed / the floor's {fl / o:.3f}")
        print(f"  ours' wall / aria2c --checksum's {ow / a:.3f}; / curl's {ow / c:.3f}")
        print(f"  load average at the end: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    Bench(parse_args()).run()
