"""The kill matrix: a silent installation whose Windows process is killed (SIGKILL of its Wine process: as
sudden as a power cut, and what a task manager's end does to it) at one moment of the run, in a fresh
prefix holding a build installed before (the same build of the own release, or an older release) and an
older auto-update component. Each cell makes its moment certain with the site's faults or a package's
pause knob, and finds it in the log, the fixtures' call records or the work folder, never by a sleep.

After the kill: the machine still has the build it had when the kill came before the Windows Installer
started on the runtime package, and the new build works when it came after. Then the same command runs
again: it starts (the installation flag is free), exits 0 with the new build installed, and leaves no
file or empty folder in the work folders. What each kill left is printed as one line of the matrix.
QTW_CELLS="moment/seed,..." runs only those cells."""
import concurrent.futures
import hashlib
import os
import pathlib
import signal
import sys
import threading
import time
import unittest

import harness

INSTALLER = sys.argv.pop(1) if len(sys.argv) > 1 else None

RUNTIME_CODE = "{5E81B3C7-2A6D-4F19-9C02-6B32180065F0}"  # the own build, 1.8.0_65-b17
AU_PRODUCT = "{4A033B9E-58C1-4A6D-9E72-5F27487A7C3E}"
NEW_HOME = r"C:\Program Files (x86)\Quill\qvm1.8.0_65"
PACKAGE = "/qvm/qvm1.8.0_65full.msi"

# The build installed before, with auto-update 2.8.0.0 (which the run upgrades).
SEEDS = {
    "same-build": {"package": "qvm1.8.0_65full.msi", "code": RUNTIME_CODE, "version": "8.0.650.17",
                   "home": NEW_HOME},
    "older-release": {"package": "qvm1.8.0_51full.msi", "code": "{5E81B3C7-2A6D-4F19-9C02-6B32180051F0}",
                      "version": "8.0.510.16", "home": r"C:\Program Files (x86)\Quill\qvm1.8.0_51"},
}


def config_requests(cell):
    return cell.log().count("HttpConnection::connect(url=" + cell.site.config_url + ")")


def transfer_for(cell, seconds):
    """True once the runtime package's transfer has run `seconds`: its bytes come at 10,000 a second,
    so that many seconds after its start the transfer of its ~76,000 bytes is that far along. The
    downloader keeps what arrives in memory until its piece is complete, so neither the file nor the
    decoder's output shows the progress; the start is the log's record."""
    if "Downloading " + cell.site.https + PACKAGE + " from" not in cell.log():
        return False
    cell.seen = cell.seen or time.time()
    return time.time() - cell.seen >= seconds


# Each moment: "before" (the Windows Installer has not started on the runtime package), "during" or
# "after"; the faults or knobs that hold the run at the moment; and the test that it has come.
MOMENTS = [
    # The start-up's reachability check (HEAD) is answered, the document's fetch (GET) never is.
    {"name": "configuration-document", "stage": "before",
     "faults": {"/qvm/installer-config.xml": {"sequence": [{}, {"silent": 120}]}},
     "reached": lambda cell: config_requests(cell) >= 2},
    # A fifth of the package has come.
    {"name": "package-download", "stage": "before", "faults": {PACKAGE: {"throttle": 10000}},
     "reached": lambda cell: transfer_for(cell, 1.5)},
    # The package is un-compressed while its bytes arrive (ArrivingDecode), so its un-compression is
    # under way for as long as its transfer lasts: here most of it has come and been decoded.
    {"name": "un-compression", "stage": "before", "faults": {PACKAGE: {"throttle": 10000}},
     "reached": lambda cell: transfer_for(cell, 5.5)},
    # The package's custom action takes 1.5 s for each of its eight steps: killed in its second.
    {"name": "runtime-package-install", "stage": "during", "knobs": [("Package", "StepMs", 1500)],
     "reached": lambda cell: "package progress operation=5 state=1" in cell.new_calls()},
    # The auto-update package holds in its custom action for 60 s.
    {"name": "auto-update-install", "stage": "after", "knobs": [("AU", "PauseMs", 60000)],
     "reached": lambda cell: "au pause started ms=60000" in cell.new_calls()},
    # The collector never answers the final ping.
    {"name": "pings", "stage": "after", "faults": {"/ping": {"silent": 120}},
     "reached": lambda cell: "Install ping of site E" in cell.log() and
     "HttpConnection::connect(url=" + cell.site.https + "/ping)" in cell.log()},
]


def installer_processes(prefix):
    """The Linux ids of the installer's processes running in this prefix."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            command = (entry / "cmdline").read_bytes()
            if b"QuillOnlineSetup.exe" not in command or b"qtw_run" in command:
                continue
            environment = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if ("WINEPREFIX=" + str(prefix.path)).encode() in environment:
            found.append(int(entry.name))
    return found


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest() if path.is_file() else None


class Cell:
    def __init__(self, world, moment, seed, prefix, site):
        self.world, self.moment, self.seed, self.prefix, self.site = world, moment, seed, prefix, site
        self.calls_before = 0
        self.seen = None

    def log(self):
        return self.prefix.installer_log() or ""

    def new_calls(self):
        return "\n".join(self.prefix.fixture_calls()[self.calls_before:])

    def work_folder(self):
        users = [folder for folder in (self.prefix.path / "drive_c" / "users").iterdir()
                 if (folder / "AppData").is_dir() and folder.name != "Public"]
        return users[0] / "AppData" / "LocalLow" / "Corvane"

    def product(self, code):
        return {p["ProductCode"]: p for p in self.prefix.installed_products()}.get(code)

    def launcher(self, home):
        return self.prefix.unix_path(home + r"\bin\quill.exe")

    def cached_packages(self):
        """The Windows Installer's cached packages (C:\\windows\\Installer\\*.msi)."""
        return {path.name for path in self.prefix.path.glob("drive_c/windows/[Ii]nstaller/*.msi")}

    def leftovers(self):
        """What lies in the work folders: files and empty folders under LocalLow\\Corvane, staging folders
        under the system's temporary folder, the installer's temporary files in the user's."""
        left = []
        root = self.work_folder()
        if root.exists():
            for path in sorted(root.rglob("*")):
                if path.is_file() or (path.is_dir() and not any(path.iterdir())):
                    left.append("LocalLow\\Corvane\\" + str(path.relative_to(root)).replace("/", "\\") +
                                ("\\" if path.is_dir() else ""))
            if not any(root.iterdir()):
                left.append("LocalLow\\Corvane\\")
        for path in sorted(self.prefix.path.glob("drive_c/windows/[Tt]emp/qst*")):
            left.append("Windows\\Temp\\" + path.name + "\\ (" + str(len(list(path.iterdir()))) + " files)")
        for folder in self.prefix.temp_dirs():
            left += ["%TEMP%\\" + path.name for path in sorted(folder.glob("mrx*"))]
        return left


def run_cell(world, moment, seed_name):
    """One cell; answers {"failures": [...], "row": matrix line}."""
    seed = SEEDS[seed_name]
    failures, notes = [], {}
    name = f"kill-{moment['name']}-{seed_name}"
    with harness.Prefix.clone(world, name) as prefix, \
            harness.Site.start(world, faults=moment.get("faults")) as site:
        cell = Cell(world, moment, seed, prefix, site)
        prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
        for package in ("au-2.8.0.0.msi", seed["package"]):
            if prefix.install(world.msi / package).exit_code not in (0, 3010):
                return {"failures": [f"seeding {package} failed"], "row": name + ": not seeded"}
        seeded_launcher = digest(cell.launcher(seed["home"]))
        for area, knob, value in moment.get("knobs", []):
            prefix.reg_add("HKCU\\Software\\QuillTestWorld\\" + area, knob, value)
        cell.calls_before = len(prefix.fixture_calls())
        cached_before = cell.cached_packages()
        command = [harness.windows_path(INSTALLER), "/s"]

        outcome = {}
        runner = threading.Thread(target=lambda: outcome.update(run=prefix.run(command, timeout=400)))
        runner.start()
        killed = None
        deadline = time.time() + 300
        while runner.is_alive() and time.time() < deadline:
            if moment["reached"](cell):
                killed = installer_processes(prefix)
                for pid in killed:
                    os.kill(pid, signal.SIGKILL)
                break
            time.sleep(0.02)
        runner.join(120)
        if not killed:
            log = cell.log()
            return {"failures": [f"the moment never came (exit {outcome.get('run') and outcome['run'].exit_code}): "
                                 + log[-2000:]], "row": name + ": moment not reached"}
        # What else the kill left running (the Windows Installer's helpers) is given time to end.
        prefix.wine(["cmd", "/c", "exit"], timeout=60)
        after_kill = cell.leftovers()
        seed_product = cell.product(seed["code"])
        new_product = cell.product(RUNTIME_CODE)
        launcher_now = digest(cell.launcher(NEW_HOME))
        au = cell.product(AU_PRODUCT)
        notes["au"] = au["VersionString"] if au else "none"
        if moment["stage"] == "before":
            if not seed_product or seed_product.get("VersionString") != seed["version"]:
                failures.append(f"killed before the Windows Installer started, the build installed before is "
                                f"gone: {seed_product}")
            if digest(cell.launcher(seed["home"])) != seeded_launcher:
                failures.append("killed before the Windows Installer started, the launcher of the build "
                                "installed before changed or is gone")
            notes["runtime"] = "seed " + ("kept" if seed_product else "GONE")
        elif moment["stage"] == "after":
            if not new_product or new_product.get("VersionString") != "8.0.650.17" or not launcher_now:
                failures.append(f"killed after the Windows Installer ran, the new build does not work: "
                                f"{new_product}, launcher {'present' if launcher_now else 'absent'}")
            notes["runtime"] = "new build " + ("works" if new_product and launcher_now else "BROKEN")
        else:
            # Wine's Windows Installer runs the package in the installer's own process, so the kill ends
            # it too: record what it left (its files, its registration, its cached package). By the
            # package's custom action it has copied none of the files and registered nothing, so there
            # is nothing to roll back. Windows runs a per-machine installation in the Windows
            # Installer's service, which rolls it back when its client ends, and completes the rollback
            # at its next run after a power cut: the machine ends as it was before the package ran.
            home = prefix.unix_path(NEW_HOME)
            files = [path for path in home.rglob("*") if path.is_file()] if home.exists() else []
            notes["runtime"] = (f"new build registered={bool(new_product)}, {len(files)} files in its home, "
                                f"seed registered={bool(seed_product)}, cached packages added: "
                                f"{len(cell.cached_packages() - cached_before)}")
        notes["left"] = after_kill

        # The same command again, against a site without faults and packages without knobs.
        site.clear_faults()
        for area, knob, _ in moment.get("knobs", []):
            prefix.reg_delete("HKCU\\Software\\QuillTestWorld\\" + area, knob)
        log_before = len(cell.log())
        rerun = prefix.run(command, timeout=400)
        rerun_log = cell.log()[log_before:]
        notes["rerun"] = rerun.exit_code
        if rerun.exit_code != 0:
            failures.append(f"the rerun exited {rerun.exit_code}: " + rerun_log[-2000:])
        new_product = cell.product(RUNTIME_CODE)
        if not new_product or new_product.get("VersionString") != "8.0.650.17" or \
                not cell.launcher(NEW_HOME).is_file():
            failures.append(f"after the rerun the new build is not installed: {new_product}")
        au = cell.product(AU_PRODUCT)
        if not au or au.get("VersionString") != "2.8.65.17":
            failures.append(f"after the rerun the auto-update component is not 2.8.65.17: {au}")
        after_rerun = cell.leftovers()
        notes["left after rerun"] = after_rerun
        if after_rerun:
            failures.append(f"the work folders hold after the rerun: {after_rerun}")
    row = (f"{moment['name']:24} {seed_name:13} killed {len(killed)} process(es); {notes['runtime']}; "
           f"AU {notes['au']}; left: {', '.join(notes['left']) or 'nothing'}; rerun {notes['rerun']}, "
           f"left after it: {', '.join(notes['left after rerun']) or 'nothing'}")
    return {"failures": failures, "row": row}


class KillMatrix(unittest.TestCase):
    maxDiff = None

    def test_every_cell(self):
        self.assertTrue(INSTALLER, "the installer's path is the first argument")
        world = harness.World.from_environment()
        only = [name for name in os.environ.get("QTW_CELLS", "").split(",") if name]
        cells = [(moment, seed) for moment in MOMENTS for seed in SEEDS
                 if not only or f"{moment['name']}/{seed}" in only]
        # Four cells at a time: each has its own prefix, wineserver and site.
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda cell: run_cell(world, *cell), cells))
        print("\nkill matrix (moment, build before, what the kill left, rerun):", file=sys.stderr)
        for result in results:
            print("  " + result["row"], file=sys.stderr)
        for (moment, seed), result in zip(cells, results):
            with self.subTest(f"{moment['name']}/{seed}"):
                self.assertEqual(result["failures"], [])


if __name__ == "__main__":
    unittest.main()
