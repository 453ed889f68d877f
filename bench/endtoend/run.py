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
import hashlib
import json
import os
import pathlib
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parent.parent
sys.path.insert(0, str(REPO / "testworld" / "scenarios"))
sys.path.insert(0, str(REPO / "testworld" / "tools"))
import harness  # noqa: E402 - the test world's harness, found through the path above
import make_package  # noqa: E402 - the test world's package generator

RUNTIME = "qvm1.8.0_65full.msi"
EXE_TARGET = "installer/online/QuillOnlineSetup.exe"
DIGESTS_HEADER = "testworld/include/quill/testworld/digests.h"
KNOB_KEY = r"HKCU\Software\QuillTestWorld\Package"
PACKAGE_RECIPE = 1  # raise when the way the packages are made changes, so that made ones are made again


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(REPO / "build" / "testworld"))
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--size-mb", type=float, default=57, help="served size of the timed package (MB)")
    parser.add_argument("--memory-mib", type=int, default=256, help="size of the memory run's package; 0: none")
    parser.add_argument("--memory-repeats", type=int, default=1)
    parser.add_argument("--rate", type=int, default=0, help="per-connection throttle of the timed package; 0: none")
    return parser.parse_args()


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def sha256_file(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


# --- the package ------------------------------------------------------------------------------------------
def library_padding(path, size):
    """size bytes of this machine's shared libraries, in name order (the same bytes on every run here)."""
    libraries = sorted(pathlib.Path("/usr/lib/x86_64-linux-gnu").glob("*.so*"))
    written = 0
    with open(path, "wb") as out:
        while written < size:  # round again if the libraries are fewer than asked for
            for library in libraries:
                if written >= size:
                    break
                if not library.is_file() or library.is_symlink():
                    continue
                data = library.read_bytes()[:size - written]
                out.write(data)
                written += len(data)
            if not libraries:
                raise SystemExit("no shared libraries to pad the package with")


def random_padding(path, size):
    with open(path, "wb") as out:
        left = size
        while left:
            block = os.urandom(min(left, 1 << 24))
            out.write(block)
            left -= len(block)


SAMPLE_WXS = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{0D8E5C4A-1F0B-4C36-9A51-7B2E6D3F0A11}" Name="sample" Language="1033" Version="1.0.0"
           Manufacturer="bench" UpgradeCode="{0D8E5C4A-1F0B-4C36-9A51-7B2E6D3F0A12}">
    <Package InstallerVersion="200" Compressed="yes"/>
    <Media Id="1" Cabinet="sample.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Component Id="Sample" Guid="{0D8E5C4A-1F0B-4C36-9A51-7B2E6D3F0A13}">
          <File Id="Sample" Name="sample.bin" Source="sample.bin" KeyPath="yes"/>
        </Component>
      </Directory>
    </Directory>
    <Feature Id="Sample" Level="1"><ComponentRef Id="Sample"/></Feature>
  </Product>
</Wix>
"""


def cabinet_ratio(path, limit, folder, samples=32, chunk=1 << 20):
    """What a package's cabinet makes of the first `limit` bytes of the padding, from a package that wixl
    makes of samples spread over them."""
    folder.mkdir(parents=True, exist_ok=True)
    with open(path, "rb") as data, open(folder / "sample.bin", "wb") as out:
        for index in range(samples):
            data.seek(max(0, limit - chunk) * index // samples)
            out.write(data.read(chunk))
    (folder / "sample.wxs").write_text(SAMPLE_WXS)
    empty = folder / "empty.wxs"
    empty.write_text(SAMPLE_WXS.replace("sample.bin", "empty.bin"))
    (folder / "empty.bin").write_bytes(b"")
    run(["wixl", "-o", "sample.msi", "sample.wxs"], cwd=folder, stdout=subprocess.DEVNULL)
    run(["wixl", "-o", "empty.msi", "empty.wxs"], cwd=folder, stdout=subprocess.DEVNULL)
    packed = (folder / "sample.msi").stat().st_size - (folder / "empty.msi").stat().st_size
    plain = (folder / "sample.bin").stat().st_size
    shutil.rmtree(folder)
    return packed / plain


class Package:
    """One runtime package of the wanted size in its own folder: msi/ (signed), world/served/ (compressed, with
    the build's other served files beside it), world/digests.json, and the installer linked for it."""

    def __init__(self, bench, name, served_bytes, padding):
        self.bench = bench
        self.folder = bench.work / name
        self.served_bytes = served_bytes
        self.padding = padding
        self.world_root = self.folder / "world"
        self.msi = self.folder / "msi" / RUNTIME
        self.served = self.world_root / "served" / RUNTIME
        self.exe = self.folder / "installer" / "QuillOnlineSetup.exe"

    def key(self):
        build = self.bench.build
        inputs = [build / EXE_TARGET, build / "testworld" / "bin" / "qtw_runtime_action.dll",
                  build / "testworld" / "pki" / "sign.pem", REPO / "testworld" / "tools" / "make_package.py"]
        return {"recipe": PACKAGE_RECIPE, "size": self.served_bytes, "padding": self.padding,
                "inputs": {str(p): [p.stat().st_size, p.stat().st_mtime_ns] for p in inputs}}

    def make(self):
        key_file = self.folder / "key.json"
        if key_file.exists() and json.loads(key_file.read_text()) == self.key() and self.exe.exists() \
                and self.served.exists():
            self.digest = json.loads((self.world_root / "digests.json").read_text())[RUNTIME]
            return
        started = time.perf_counter()
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.mkdir(parents=True)
        self.make_package()
        self.make_world()
        self.bench.link_installer(self.digest, self.folder / "installer")
        key_file.write_text(json.dumps(self.key()))
        print(f"made {self.served.stat().st_size} byte package ({self.msi.stat().st_size} as MSI) and its "
              f"installer in {time.perf_counter() - started:.0f} s", flush=True)

    def make_package(self):
        build = self.bench.build
        padding = self.folder / "padding.bin"
        if self.padding == "libraries":
            # The cabinet shrinks program code, LZMA then hardly at all: pad so that the served file comes out
            # at about the size asked for.
            size = self.served_bytes * 4
            library_padding(padding, size)
            for _ in range(3):
                ratio = cabinet_ratio(padding, size, self.folder / "sample")
                size = min(self.served_bytes * 4, int(self.served_bytes / ratio))
            os.truncate(padding, size)
            xz_options = ("-6",)  # as the test world compresses its packages
        else:
            random_padding(padding, self.served_bytes)
            # Random bytes do not compress, and LZMA's slower presets take minutes over them for nothing; the
            # fastest one, with the header then naming the 8 MiB dictionary of -6, so that every decoder
            # allocates what it would for a served package (a stream made with a smaller window decodes the
            # same with a larger one).
            xz_options = ("-0",)
        manifest = json.loads((REPO / "testworld" / "packages.json").read_text())
        make_package.make_package(manifest, RUNTIME, build / "testworld" / "bin", build / "testworld" / "pki",
                                  self.folder / "work", self.msi.parent, self.folder / "compressed",
                                  extra_files={"rt-padding.bin": padding}, xz_options=xz_options)
        compressed = self.folder / "compressed" / RUNTIME
        if self.padding != "libraries":
            with open(compressed, "r+b") as stream:
                stream.seek(1)
                stream.write((8 << 20).to_bytes(4, "little"))
        padding.unlink()
        shutil.rmtree(self.folder / "work")
        self.served.parent.mkdir(parents=True)
        os.replace(compressed, self.served)
        self.digest = sha256_file(self.served)

    def make_world(self):
        """The site's folder: the build's served files, this runtime package in place of its own."""
        build_world = self.bench.build / "testworld"
        for path in (build_world / "served").iterdir():
            if path.name != RUNTIME and path.is_file():
                (self.served.parent / path.name).symlink_to(path)
        (self.world_root / "pki").symlink_to(build_world / "pki")
        (self.world_root / "bin").symlink_to(build_world / "bin")
        (self.world_root / "signatures").symlink_to(build_world / "signatures")
        digests = json.loads((build_world / "digests.json").read_text())
        digests[RUNTIME] = self.digest
        (self.world_root / "digests.json").write_text(json.dumps(digests, indent=2, sort_keys=True) + "\n")

    def world(self):
        return harness.World(self.world_root, self.bench.prefix)


# --- memory sampling --------------------------------------------------------------------------------------
def status_kib(pid, field):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class Sampler:
    """Samples, every 10 ms, every process of one Wine prefix, keeping each one's largest VmHWM and RssAnon
    under its program's name (Wine shows a process's Windows command line as its own)."""

    def __init__(self, prefix_path):
        self.prefix = f"WINEPREFIX={prefix_path}".encode()
        self.peaks = {}  # pid: {"name", "hwm", "anon"} in KiB
        self.stop_event = threading.Event()
        self.thread = threading.Thread(target=self.loop, daemon=True)

    def program(self, pid):
        """The program's name in lower case when pid belongs to the prefix, else None."""
        try:
            if self.prefix not in pathlib.Path(f"/proc/{pid}/environ").read_bytes().split(b"\0"):
                return None
            command = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0].decode("utf-8", "replace")
        except OSError:
            return None
        # The program is what comes before the first ".exe" (or the first blank), less its folder.
        command = command.lower()
        program = command[:command.index(".exe")] if ".exe" in command else command.split(" ")[0]
        return re.split(r"[\\/]", program)[-1] or None  # no command line: not started yet, or ending

    def loop(self):
        # A process is looked at again for half a second after it appeared: between fork and exec it still
        # has its parent's environment, and Wine's loader execs itself before it shows the Windows program.
        first_seen = {}
        while not self.stop_event.is_set():
            now = time.monotonic()
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                pid = int(entry)
                seen = first_seen.setdefault(pid, now)
                if pid not in self.peaks and now - seen > 0.5:
                    continue
                if pid not in self.peaks or now - seen <= 0.5:
                    name = self.program(pid)
                    if name is None:
                        continue
                    if self.peaks.get(pid, {}).get("name") != name:
                        self.peaks[pid] = {"name": name, "hwm": 0, "anon": 0}  # a new program: exec resets VmHWM
                peak = self.peaks[pid]
                peak["hwm"] = max(peak["hwm"], status_kib(pid, "VmHWM") or 0)
                peak["anon"] = max(peak["anon"], status_kib(pid, "RssAnon") or 0)
            time.sleep(0.01)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop_event.set()
        self.thread.join()

    def peak(self, program):
        """(VmHWM MiB, RssAnon MiB) of the largest process of that program, or None when none was seen."""
        found = [p for p in self.peaks.values() if p["name"].startswith(program.lower())]
        if not found:
            return None
        top = max(found, key=lambda p: p["hwm"])
        return top["hwm"] / 1024, top["anon"] / 1024

    def all_peaks(self):
        """{program: (VmHWM MiB, RssAnon MiB, processes)} of every program seen."""
        table = {}
        for p in self.peaks.values():
            hwm, anon, count = table.get(p["name"], (0, 0, 0))
            table[p["name"]] = (max(hwm, p["hwm"] / 1024), max(anon, p["anon"] / 1024), count + 1)
        return table


def native_peak(command, scratch):
    """Wall seconds and peak resident MiB of one native command. GNU time starts it, since the kernel's peak
    of a child forked from this process would count this process's own pages until the exec."""
    report = scratch / "time.txt"
    started = time.perf_counter()
    code = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", str(report), *command],
                          stdin=subprocess.DEVNULL).returncode
    seconds = time.perf_counter() - started
    if code != 0:
        raise SystemExit(f"{command[0]} failed with {code}")
    return seconds, int(report.read_text().split()[-1]) / 1024


# --- the installer's log ----------------------------------------------------------------------------------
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

    # --- an installer for another digest ------------------------------------------------------------------
    def link_installer(self, digest, out):
        """Links a copy of the build's installer whose built-in digest of the runtime package is `digest`: the
        objects that include the test world's digests are compiled again against a header naming it, put into
        copies of their archives, and the installer is linked again, each from the build's own commands."""
        build = self.build
        header = (build / DIGESTS_HEADER).read_text()
        pattern = re.compile(r'(inline constexpr const char\* kChecksumFull = ")[0-9a-f]{64}(";)')
        if not pattern.search(header):
            raise SystemExit(f"{DIGESTS_HEADER} has no kChecksumFull")
        old_digest = pattern.search(header).group(0)[-66:-2]
        include = out / "include"
        (include / "quill" / "testworld").mkdir(parents=True)
        (include / "quill" / "testworld" / "digests.h").write_text(pattern.sub(rf"\g<1>{digest}\g<2>", header))

        commands = run(["ninja", "-C", str(build), "-t", "commands", EXE_TARGET], capture_output=True,
                       text=True).stdout.splitlines()
        deps = run(["ninja", "-C", str(build), "-t", "deps"], capture_output=True, text=True).stdout
        users = []
        for block in deps.split("\n\n"):
            lines = block.strip().splitlines()
            if lines and any(line.strip().endswith(DIGESTS_HEADER) for line in lines[1:]):
                users.append(lines[0].split(":")[0])
        link = next((c for c in commands if f" -o {EXE_TARGET} " in c), None)
        if not link:
            raise SystemExit(f"no link command for {EXE_TARGET}")
        for obj in users:
            compile_command = next((c for c in commands if f" -o {obj} " in c), None)
            if compile_command is None:
                continue  # a test's object: not in the installer
            new_obj = out / "objects" / obj
            new_obj.parent.mkdir(parents=True, exist_ok=True)
            words = shlex.split(compile_command)
            words.insert(1, f"-I{include}")
            words = [str(new_obj) if w == obj else w for w in words]
            for flag in ("-MF", "-MT"):
                if flag in words:
                    at = words.index(flag)
                    words[at + 1] = str(new_obj) + (".d" if flag == "-MF" else "")
            run(words, cwd=build)
            archive_command = next((c for c in commands if " qc " in c and f" {obj}" in c), None)
            if archive_command:
                archive = re.search(r" qc (\S+)", archive_command).group(1)
                copy = out / "objects" / archive
                if not copy.exists():
                    copy.parent.mkdir(parents=True, exist_ok=True)
                    shutil.copy(build / archive, copy)
                run(["i686-w64-mingw32-ar", "r", str(copy), str(new_obj)], cwd=new_obj.parent)
                link = link.replace(f" {archive} ", f" {copy} ")
            else:
                link = link.replace(f" {obj} ", f" {new_obj} ")
        out.mkdir(parents=True, exist_ok=True)
        link = link.replace(f" -o {EXE_TARGET} ", f" -o {out / 'QuillOnlineSetup.exe'} ")
        link = re.sub(r"--out-implib,\S+", f"--out-implib,{out / 'libQuillOnlineSetup.dll.a'}", link)
        run(["sh", "-c", link], cwd=build)
        image = (out / "QuillOnlineSetup.exe").read_bytes()
        if digest.encode() not in image or old_digest.encode() in image:
            raise SystemExit("the relinked installer does not carry the new package's digest alone")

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
