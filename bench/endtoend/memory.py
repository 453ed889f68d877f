"""Peak memory of the end-to-end bench's sides: Wine processes sampled from /proc, native tools by GNU time."""
import os
import pathlib
import re
import subprocess
import threading
import time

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
