"""Scenario harness of the test world: a cloned Wine prefix, the distribution site with chosen faults, seeded
registry values and files, one Windows program run with its full 32-bit exit code, and what the run left
behind (the installer's log, the pings, the fixtures' call records, the installed products).

Typical use from a test (the ctest environment gives WINEPREFIX, the ready prefix whose pristine copy is
cloned; QTW_BUILD the build's test-world folder):

    world = World.from_environment()
    with Prefix.clone(world, "my-scenario") as prefix, Site.start(world, faults={...}) as site:
        prefix.reg_add(r"HKLM\\SOFTWARE\\Quillworks", "InstallerXmlURL", site.config_url, view=32)
        result = prefix.run([r"C:\\path\\installer.exe", "/s"])
        assert result.exit_code == 0
        pings = site.pings()

`run_scenario` does the same from one dictionary, for scenario tables.

An interactive run shows its pages only through the page host, which plays the user from a scenario of
page steps (testworld/pagehost/scenario.js):

    with Prefix.clone(world, "my-run", display=True) as prefix, \
            PageHost.start(PRESS_THROUGH, drive_c=prefix.path / "drive_c") as pages:
        result = prefix.run([installer], extra_env=pages.env)
        pages.record()  # [{"page": "welcome.html", "occurrence": 1, "locale": "en"}, ...] in load order

drive_c lets the pages show images at file:///C:/ addresses (the downloaded banner) from that prefix.
"""
import contextlib
import dataclasses
import glob
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parent.parent
WINE64 = "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else "wine64"
WINE_ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=", "WINEARCH": "win64"}


class HarnessError(RuntimeError):
    pass


@dataclasses.dataclass
class World:
    """Where the generated test world lives."""
    root: pathlib.Path  # ${CMAKE_BINARY_DIR}/testworld
    ready_prefix: pathlib.Path  # the prefix the test run set up; its ".pristine" copy is cloned

    @classmethod
    def from_environment(cls):
        root = os.environ.get("QTW_BUILD")
        prefix = os.environ.get("WINEPREFIX")
        if not root or not prefix:
            raise HarnessError("QTW_BUILD and WINEPREFIX must be set (ctest sets both)")
        return cls(pathlib.Path(root), pathlib.Path(prefix))

    @property
    def bin(self):
        return self.root / "bin"

    @property
    def msi(self):
        return self.root / "msi"

    @property
    def served(self):
        return self.root / "served"

    @property
    def pki(self):
        return self.root / "pki"

    def digests(self):
        return json.loads((self.root / "digests.json").read_text())


def windows_path(path):
    """The Wine path of a Linux path (drive Z: maps the Linux root)."""
    return "Z:" + str(pathlib.Path(path).resolve()).replace("/", "\\")


@dataclasses.dataclass
class RunResult:
    exit_code: int  # full 32-bit signed exit code of the program
    stdout: str
    stderr: str
    mailbox: list  # [(operation, state), ...] seen in the progress mailbox, when watched


class Prefix:
    """One cloned prefix with its own warm wineserver; removed on exit unless QTW_KEEP_PREFIXES is set."""

    def __init__(self, world, path):
        self.world = world
        self.path = pathlib.Path(path)
        self.env = dict(os.environ, **WINE_ENV, WINEPREFIX=str(self.path))

    @classmethod
    @contextlib.contextmanager
    def clone(cls, world, name, display=False):
        """A fresh copy of the pristine prefix. display=True gives its programs a virtual X display
        (Xvfb): without one Wine creates no windows, so windowed programs need it."""
        path = world.root / "prefixes" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run([str(REPO / "scripts" / "wine-prefix.sh"), "clone", str(world.ready_prefix), str(path)],
                       check=True)
        prefix = cls(world, path)
        xvfb = None
        # Everything after the copy is guarded: a failure while the display or the server comes up
        # still ends the display and removes the copy.
        try:
            if display:
                xvfb = prefix.start_display()
            prefix.start_server()
            if display:
                # No window manager on the virtual display: managed windows would wait for one on every
                # show and hide.
                prefix.wine(["reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f"],
                            check=True)
            yield prefix
        finally:
            prefix.stop_server()
            if xvfb:
                xvfb.terminate()
                xvfb.wait(timeout=30)
            if not os.environ.get("QTW_KEEP_PREFIXES"):
                shutil.rmtree(path, ignore_errors=True)

    def start_display(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                                 "1024x768x24"], pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            xvfb.kill()
            raise HarnessError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        return xvfb

    # --- wine ------------------------------------------------------------------------------------------
    def start_server(self):
        # Detached from our pipes, or whoever reads our output waits for the server to end.
        subprocess.Popen(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True).wait()

    def stop_server(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wine(self, args, timeout=300, extra_env=None, check=False):
        env = dict(self.env, **(extra_env or {}))
        # Output goes to files, not pipes: wine leaves helper processes (wineserver, winedevice) behind that
        # inherit the handles, and a pipe would then never report its end.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run(["wine", *args], env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            result = subprocess.CompletedProcess(["wine", *args], code, out.read().decode("utf-8", "replace"),
                                                 err.read().decode("utf-8", "replace"))
        if check and result.returncode != 0:
            raise HarnessError(f"wine {args} failed ({result.returncode}): {result.stdout}{result.stderr}")
        return result

    def run(self, command, watch_mailbox=False, timeout=600, extra_env=None):
        """Runs a Windows command line (a list: program then arguments, or one string) through qtw_run and
        answers its full exit code. extra_env (for example LC_ALL) applies to this run only."""
        with tempfile.TemporaryDirectory(prefix="qtw-run-") as scratch:
            args = [str(self.world.bin / "qtw_run.exe")]
            mailbox_file = pathlib.Path(scratch) / "mailbox.txt"
            code_file = pathlib.Path(scratch) / "exit-code.txt"
            if watch_mailbox:
                args += ["--mailbox", windows_path(mailbox_file)]
            args += ["--exit-code", windows_path(code_file), "--"]
            # Wine rebuilds the Windows command line from these pieces, quoting those with blanks.
            args += split_for_wine(command) if isinstance(command, str) else list(command)
            result = self.wine(args, timeout=timeout, extra_env=extra_env)
            if not code_file.exists():
                raise HarnessError(f"program did not run: {result.stdout}{result.stderr}")
            mailbox = []
            if watch_mailbox and mailbox_file.exists():
                mailbox = [tuple(int(v) for v in line.split()) for line in mailbox_file.read_text().splitlines()
                           if line.strip()]
            return RunResult(int(code_file.read_text().strip()), result.stdout, result.stderr, mailbox)

    # --- registry --------------------------------------------------------------------------------------
    def reg_add(self, key, name, value, kind=None, view=None):
        kind = kind or ("REG_DWORD" if isinstance(value, int) else "REG_SZ")
        data = str(value & 0xFFFFFFFF) if kind == "REG_DWORD" else str(value)
        args = ["reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f"]
        self.wine(args + view_switch(view), check=True)

    def reg_add_key(self, key, view=None):
        self.wine(["reg", "add", key, "/f"] + view_switch(view), check=True)

    def reg_delete(self, key, name=None, view=None):
        args = ["reg", "delete", key] + (["/v", name] if name is not None else []) + ["/f"]
        return self.wine(args + view_switch(view)).returncode == 0

    def untrust_root(self, thumbprint):
        """Removes a root certificate from the machine's root store, in both registry views (which may share
        the key), and starts the wine server afresh: the stores are read once per process. Answers the keys
        that still show it (none when it is gone)."""
        roots = ("HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\",
                 "HKLM\\Software\\Wow6432Node\\Microsoft\\SystemCertificates\\Root\\Certificates\\")
        for root in roots:
            if self.reg_query(root + thumbprint) is not None:
                self.reg_delete(root + thumbprint)
        left = [root for root in roots if self.reg_query(root + thumbprint) is not None]
        self.stop_server()
        self.start_server()
        return left

    def reg_query(self, key, view=None):
        """The values of one key as {name: value} (REG_DWORD as int), or None when the key is missing."""
        result = self.wine(["reg", "query", key] + view_switch(view))
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.splitlines():
            # "    <name>    REG_<TYPE>    <data>": names and data may hold single blanks.
            match = re.match(r"^    (.*?)    (REG_\w+)(?:    (.*))?$", line.rstrip("\r"))
            if match:
                name = "" if match.group(1) == "(Default)" else match.group(1)
                raw = match.group(3) or ""
                values[name] = int(raw, 16) if match.group(2) == "REG_DWORD" else raw
        return values

    def reg_value(self, key, name, view=None):
        values = self.reg_query(key, view)
        return None if values is None else values.get(name)

    def import_reg(self, text, view=32):
        """Imports .reg text into one registry view: `wine regedit` is the 32-bit one here, the 64-bit
        view needs the 64-bit loader."""
        loader = {32: "wine", 64: WINE64}[view]
        with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False, encoding="utf-16") as reg:
            reg.write(text)
        try:
            with tempfile.TemporaryFile() as out:
                code = subprocess.run([loader, "regedit", "/S", windows_path(reg.name)], env=self.env,
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=out).returncode
            if code != 0:
                raise HarnessError(f"regedit failed with {code}")
        finally:
            os.unlink(reg.name)

    # --- files -----------------------------------------------------------------------------------------
    def unix_path(self, windows):
        """The Linux path of a C: path of this prefix ("%TEMP%" as in write_file)."""
        if windows.upper().startswith("%TEMP%"):
            windows = self.temp_windows_dir() + windows[6:]
        if not windows[:2].upper() == "C:":
            raise HarnessError(f"only C: paths map into the prefix: {windows}")
        return self.path / "drive_c" / windows[3:].replace("\\", "/")

    def temp_windows_dir(self):
        folders = self.temp_dirs()
        if not folders:
            raise HarnessError("the prefix has no user temporary folder")
        return "C:\\" + str(folders[0].relative_to(self.path / "drive_c")).replace("/", "\\")

    def write_file(self, windows, data):
        """Writes a file of the prefix; "%TEMP%" at the start stands for the user's temporary folder."""
        if windows.upper().startswith("%TEMP%"):
            windows = self.temp_windows_dir() + windows[6:]
        target = self.unix_path(windows)
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))

    def temp_dirs(self):
        """The users' temporary folders (this Wine uses C:\\users\\<user>\\Temp; Windows AppData\\Local\\Temp)."""
        found = []
        for pattern in ("users/*/Temp", "users/*/AppData/Local/Temp"):
            found += [pathlib.Path(p) for p in glob.glob(str(self.path / "drive_c" / pattern))
                      if "/Public/" not in p]
        return found

    def temp_file(self, name):
        for folder in self.temp_dirs():
            if (folder / name).exists():
                return (folder / name).read_text(encoding="utf-8", errors="replace")
        return None

    def installer_log(self):
        """The installer's own log "qusched.log", or None when no run wrote one."""
        return self.temp_file("qusched.log")

    def fixture_calls(self):
        """Lines the fixtures recorded (packages' custom action, deployment and partner libraries, programs)."""
        text = self.temp_file("qtw_calls.log")
        return text.splitlines() if text else []

    def installed_products(self):
        result = self.wine([str(self.world.bin / "qtw_products.exe")], check=True)
        return [json.loads(line) for line in result.stdout.splitlines() if line.strip().startswith("{")]

    def window_tool(self, *args):
        """Runs the window tool (testworld/tools/window.c) in this prefix: (exit code, its stripped output)."""
        result = self.wine([str(self.world.bin / "qtw_window.exe"), *args])
        return result.returncode, result.stdout.strip()

    # --- fake browsers ---------------------------------------------------------------------------------
    def install_fake_browsers(self, browsers=("iexplore", "firefox", "chrome"), default="iexplore"):
        """Puts the recording fake browsers where the installer looks for browsers (App Paths, the Mozilla
        keys, StartMenuInternet in both views) and makes `default` the program that opens .html files.
        Answers {name: Windows path of its program}. Their behaviour: knobs under
        HKCU\\Software\\QuillTestWorld\\Programs ("<name>" exit code, "<name>.StayOpen")."""
        base = "C:\\Program Files (x86)\\QuillTestWorld\\Browsers\\"
        paths, lines = {}, ["Windows Registry Editor Version 5.00", ""]
        esc = lambda text: text.replace("\\", "\\\\").replace('"', '\\"')
        clients = {"iexplore": "IEXPLORE.EXE", "firefox": "FIREFOX.EXE", "chrome": "Google Chrome"}
        root = "HKEY_LOCAL_MACHINE\\Software"
        for name in browsers:
            folder = base + name
            program = folder + "\\" + name + ".exe"
            self.write_file(program, (self.world.bin / f"{name}.exe").read_bytes())
            paths[name] = program
            lines += [f"[{root}\\Clients\\StartMenuInternet\\{clients[name]}]", ""]
            if name == "iexplore":
                lines += [f"[{root}\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE]",
                          f'@="{esc(program)}"', ""]
            elif name == "chrome":
                lines += [f"[{root}\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe]",
                          f'@="{esc(program)}"', f'"path"="{esc(folder)}"', ""]
            else:
                lines += [f"[{root}\\Mozilla\\Mozilla Firefox]", '"CurrentVersion"="99.0 (en-US)"', "",
                          f"[{root}\\Mozilla\\Mozilla Firefox\\99.0 (en-US)\\Main]",
                          f'"Install Directory"="{esc(folder)}"', f'"PathToExe"="{esc(program)}"', ""]
        if default:
            classes = root + "\\Classes"
            for extension in (".html", ".htm"):
                lines += [f"[{classes}\\{extension}]", '@="QuillTestWorld.HTML"', ""]
            lines += [f"[{classes}\\QuillTestWorld.HTML\\shell\\open\\command]",
                      f'@="\\"{esc(paths[default])}\\" \\"%1\\""', ""]
        for view in (32, 64):
            self.import_reg("\r\n".join(lines) + "\r\n", view)
        return paths

    # --- packages --------------------------------------------------------------------------------------
    def install(self, package, properties=None, watch_mailbox=False, log=None):
        command = ["msiexec", "/i", windows_path(package), "/qn"]
        if log:
            command += ["/l*v", windows_path(log)]
        command += [f"{k}={v}" for k, v in (properties or {}).items()]
        return self.run(command, watch_mailbox=watch_mailbox)

    def uninstall(self, product_code, log=None):
        command = ["msiexec", "/x", product_code, "/qn"]
        if log:
            command += ["/l*v", windows_path(log)]
        return self.run(command)


# The removal's progress page shows Next only in its finished view, which the installer selects after
# the page has loaded; in the progress view the wait runs out and nothing is pressed.
REMOVAL_FINISHED = {"until": "document.getElementById('nextBtn').offsetParent !== null"}

# What a person who accepts every default presses: Install on the welcome page, Next on the completion
# flow's pages, Close on the completion and error pages; on the removal's pages Uninstall, then Next.
PRESS_THROUGH = {"steps": [
    {"page": "welcome.html", "actions": [{"click": "#installBtn"}]},
    {"page": "change_folder.html", "actions": [{"click": "#nextBtn"}]},
    {"page": "quillscrub.html", "actions": [{"click": "#uninstallBtn"}]},
    {"page": "quillscrub_versions.html", "actions": [{"click": "#nextBtn"}]},
    {"page": "quillscrub_progress.html", "actions": [REMOVAL_FINISHED, {"click": "#nextBtn"}]},
    {"page": "quillscrub_complete.html", "actions": [{"click": "#closeBtn"}]},
    {"page": "quillscrub_drs.html", "actions": [{"click": "#nextBtn"}]},
    {"page": "plugin_disabled.html", "actions": [{"click": "#nextBtn"}]},
    {"page": "restore_security.html", "actions": [{"click": "#nextBtn"}]},
    {"page": "complete.html", "actions": [{"click": "#closeBtn"}]},
    {"page": "error.html", "actions": [{"click": "#closeBtn"}]},
]}


class PageHost:
    """The page host (testworld/pagehost/pagehost.js) playing one scenario of page steps; `env` names its
    port for the installer's run (QUILL_PAGEHOST_PORT). Screenshots of every load go to `screenshots`
    when given; images at file:///C:/ addresses come from `drive_c` (a prefix's drive_c folder) when
    given, and are refused otherwise."""

    def __init__(self, process, folder, port, screenshots):
        self.process = process
        self.folder = pathlib.Path(folder)
        self.port = port
        self.screenshots = screenshots
        self.env = {"QUILL_PAGEHOST_PORT": str(port)}

    @classmethod
    @contextlib.contextmanager
    def start(cls, scenario, screenshots=None, lifetime=900, drive_c=None):
        folder = pathlib.Path(tempfile.mkdtemp(prefix="qtw-pages-"))
        (folder / "scenario.json").write_text(json.dumps(scenario))
        args = ["node", str(REPO / "testworld" / "pagehost" / "pagehost.js"), "--port-file", str(folder / "port"),
                "--scenario", str(folder / "scenario.json"), "--record", str(folder / "record.jsonl"),
                "--lifetime", str(lifetime)]
        if screenshots:
            shutil.rmtree(screenshots, ignore_errors=True)
            args += ["--screenshots", str(screenshots)]
        if drive_c:
            args += ["--drive-c", str(drive_c)]
        with open(folder / "pagehost.log", "wb") as log:
            process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                       start_new_session=True)
        try:
            port_file = folder / "port"
            for _ in range(600):  # Chromium's start, bounded
                if (port_file.exists() and port_file.read_text().strip()) or process.poll() is not None:
                    break
                time.sleep(0.05)
            if not port_file.exists() or not port_file.read_text().strip():
                raise HarnessError("the page host did not start: " + (folder / "pagehost.log").read_text())
            yield cls(process, folder, int(port_file.read_text()), screenshots)
        finally:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait(timeout=30)
            shutil.rmtree(folder, ignore_errors=True)

    def record(self):
        """Every page load so far, in order: {"page", "occurrence", "locale"}."""
        path = self.folder / "record.jsonl"
        if not path.exists():
            return []
        return [json.loads(line) for line in path.read_text().splitlines() if line.strip()]

    def pages(self):
        """The pages loaded, in order."""
        return [entry["page"] for entry in self.record()]

    def log(self):
        path = self.folder / "pagehost.log"
        return path.read_text(errors="replace") if path.exists() else ""


def view_switch(view):
    return {None: [], 32: ["/reg:32"], 64: ["/reg:64"]}[view]


def split_for_wine(line):
    """Splits a command line at blanks outside double quotes, dropping the quotes (Wine adds them back
    around pieces that hold blanks)."""
    pieces, current, quoted = [], "", False
    for char in line:
        if char == '"':
            quoted = not quoted
            continue
        if char == " " and not quoted:
            if current:
                pieces.append(current)
            current = ""
            continue
        current += char
    if current:
        pieces.append(current)
    return pieces


class Site:
    """A running distribution site (site/server.py) with its logs in a scratch folder."""

    def __init__(self, process, folder):
        self.process = process
        self.folder = pathlib.Path(folder)
        self.address = json.loads((self.folder / "address.json").read_text())
        self.https = self.address["https"]
        self.http = self.address["http"]

    @property
    def config_url(self):
        return self.https + "/qvm/installer-config.xml"

    @property
    def baseline_url(self):
        return self.https + "/applet/quillLatestVersion.xml"

    @classmethod
    @contextlib.contextmanager
    def start(cls, world, faults=None, document=None, document_file=None, baseline_file=None, country="US",
              time_limit=900, sponsor_variant=None):
        folder = tempfile.mkdtemp(prefix="qtw-site-")
        args = [sys.executable, str(HERE.parent / "site" / "server.py"), "--served", str(world.served),
                "--pki", str(world.pki), "--digests", str(world.root / "digests.json"), "--address-file",
                os.path.join(folder, "address.json"), "--ping-log", os.path.join(folder, "pings.jsonl"),
                "--request-log", os.path.join(folder, "requests.jsonl"), "--country", country,
                "--time-limit", str(time_limit)]
        if faults:
            args += ["--faults", json.dumps(faults)]
        if document:
            args += ["--document", json.dumps(document)]
        if document_file:
            args += ["--document-file", str(document_file)]
        if baseline_file:
            args += ["--baseline-file", str(baseline_file)]
        if sponsor_variant:
            args += ["--sponsor-variant", sponsor_variant]
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL)
        try:
            address = pathlib.Path(folder) / "address.json"
            for _ in range(300):
                if address.exists() or process.poll() is not None:
                    break
                time.sleep(0.05)
            if not address.exists():
                raise HarnessError("the site did not start")
            site = cls(process, folder)
            yield site
        finally:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                process.wait(timeout=30)
            shutil.rmtree(folder, ignore_errors=True)

    def _lines(self, name):
        path = self.folder / name
        if not path.exists():
            return []
        return [json.loads(line) for line in path.read_text().splitlines() if line.strip()]

    def pings(self):
        """Every POST the ping collector received: {"path", "headers", "body", ...}."""
        return self._lines("pings.jsonl")

    def requests(self):
        """Every request the site answered: {"method", "path", "user_agent", "status", "bytes", ...}."""
        return self._lines("requests.jsonl")

    def control(self, path="/control", body=None):
        request = urllib.request.Request(self.http + path, data=json.dumps(body).encode() if body is not None
                                         else (b"" if path != "/control" else None))
        with urllib.request.urlopen(request, timeout=30) as reply:
            return json.loads(reply.read())

    def set_faults(self, faults):
        return self.control("/control", faults)

    def clear_faults(self):
        return self.control("/control/clear", {})


@dataclasses.dataclass
class ScenarioResult:
    run: RunResult
    log: str  # qusched.log, "" when none was written
    pings: list
    requests: list
    calls: list
    products: list
    registry: dict  # {(key, view): values} for the keys the scenario asked to read back
    files: dict  # {windows path: bytes or None}
    pages: list = dataclasses.field(default_factory=list)  # the page host's record, for interactive runs


def assert_log_texts(test, log, scenario):
    """A scenario row's checks of the installer's log: the texts that must be in it ("log"), those that must
    not ("not_in_log"), and those that must come in this order ("order")."""
    for text in scenario.get("log", []):
        test.assertIn(text, log)
    for text in scenario.get("not_in_log", []):
        test.assertNotIn(text, log)
    position = 0
    for text in scenario.get("order", []):
        found = log.find(text, position)
        test.assertGreaterEqual(found, 0, f"{text!r} after position {position}:\n{log[position:][-3000:]}")
        position = found + len(text)


def run_scenario(world, scenario):
    """One scenario from a dictionary:
    name, command (list or string; "{config_url}", "{https}", "{http}", "{bin}", "{msi}" are substituted),
    faults, document, document_file, baseline_file, country, sponsor_variant, env (e.g. {"LC_ALL": "de_DE.UTF-8"}),
    install_before [package path or (path, {properties})], registry [(key, name, value[, kind[, view]])],
    delete_registry [(key, name or None[, view])], files {windows path: bytes or text},
    read_registry [(key, view)], read_files [windows path], watch_mailbox (bool), timeout,
    pages (a page-host scenario: the run gets a display and the page host playing it; its record is in
    ScenarioResult.pages), screenshots (folder for the page host's screenshots), fake_browsers (the
    name of the one recording fake browser put in place first, also the default one).
    """
    interactive = scenario.get("pages") is not None
    with Prefix.clone(world, scenario["name"], display=interactive) as prefix, \
            (PageHost.start(scenario["pages"], scenario.get("screenshots"), drive_c=prefix.path / "drive_c")
             if interactive
             else contextlib.nullcontext()) as host, \
            Site.start(world, scenario.get("faults"), scenario.get("document"), scenario.get("document_file"),
                       scenario.get("baseline_file"), scenario.get("country", "US"),
                       sponsor_variant=scenario.get("sponsor_variant")) as site:
        values = {"config_url": site.config_url, "https": site.https, "http": site.http,
                  "bin": windows_path(world.bin), "msi": windows_path(world.msi)}
        if scenario.get("fake_browsers"):
            prefix.install_fake_browsers(browsers=(scenario["fake_browsers"],), default=scenario["fake_browsers"])
        for item in scenario.get("install_before", []):
            package, properties = (item, None) if isinstance(item, (str, pathlib.Path)) else item
            result = prefix.install(package, properties)
            if result.exit_code not in (0, 3010):
                raise HarnessError(f"seeding {package} failed with {result.exit_code}")
        for entry in scenario.get("registry", []):
            key, name, value = entry[0], entry[1], entry[2]
            kind = entry[3] if len(entry) > 3 else None
            view = entry[4] if len(entry) > 4 else None
            value = value.format(**values) if isinstance(value, str) else value
            prefix.reg_add(key, name, value, kind, view)
        for entry in scenario.get("delete_registry", []):
            prefix.reg_delete(entry[0], entry[1], entry[2] if len(entry) > 2 else None)
        for path, data in scenario.get("files", {}).items():
            prefix.write_file(path, data)
        command = scenario["command"]
        command = command.format(**values) if isinstance(command, str) else [c.format(**values) for c in command]
        env = dict(scenario.get("env") or {}, **(host.env if host else {}))
        run = prefix.run(command, watch_mailbox=scenario.get("watch_mailbox", False),
                         timeout=scenario.get("timeout", 600), extra_env=env)
        registry = {(key, view): prefix.reg_query(key, view) for key, view in scenario.get("read_registry", [])}
        files = {}
        for path in scenario.get("read_files", []):
            target = prefix.unix_path(path)
            files[path] = target.read_bytes() if target.exists() else None
        return ScenarioResult(run, prefix.installer_log() or "", site.pings(), site.requests(),
                              prefix.fixture_calls(), prefix.installed_products(), registry, files,
                              host.record() if host else [])
