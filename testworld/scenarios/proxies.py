"""Proxies for the scenarios: Debian's squid run as a private instance, and two that never work (one that is
down, one that accepts connections and never answers). Each listens on 127.0.0.1 on a port chosen free at
run time and is ended by its PID; the system's squid service is never touched.

    with proxies.Squid.start(site, login=("alice", "secret")) as proxy:
        proxies.use_proxy(prefix, proxy.address)
        ...
        proxy.access_log()   # [{"status": "TCP_TUNNEL/200", "method": "CONNECT", "local": "127.0.0.1:4711", ...}]

Squid started as root drops to its own user ("proxy"), so its folder is made writable by everyone; started
by anyone else it runs as that user."""
import contextlib
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.parse

import harness

SQUID = shutil.which("squid") or "/usr/sbin/squid"
HTPASSWD = shutil.which("htpasswd") or "/usr/bin/htpasswd"
BASIC_AUTH = "/usr/lib/squid/basic_ncsa_auth"
INTERNET_SETTINGS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"

# One line per request: the client's address, squid's verdict, the method and address asked for, the user
# it authenticated, and the local address of squid's own connection to the site, which the site's request
# log names as the request's peer.
LOG_FORMAT = "quill %>a:%>p %Ss/%03>Hs %rm %ru %un local=%<la:%<lp"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def use_proxy(prefix, address):
    """Points the prefix's preconfigured WinINet settings at the proxy "127.0.0.1:<port>"; nothing goes
    direct (no ProxyOverride), the site's localhost included."""
    prefix.reg_add(INTERNET_SETTINGS, "ProxyEnable", 1)
    prefix.reg_add(INTERNET_SETTINGS, "ProxyServer", address)


def site_ports(site):
    return sorted({urllib.parse.urlsplit(url).port for url in (site.https, site.http)})


class Squid:
    """A squid of its own: its configuration, logs, pid file and (for a login) password file in one scratch
    folder. mode "open" lets the site through, "login" asks for Basic authentication first, "deny" refuses
    the site."""

    def __init__(self, process, folder, port):
        self.process = process
        self.folder = pathlib.Path(folder)
        self.port = port
        self.address = f"127.0.0.1:{port}"

    @classmethod
    @contextlib.contextmanager
    def start(cls, site, mode="open", login=None):
        folder = pathlib.Path(tempfile.mkdtemp(prefix="qtw-squid-"))
        # Squid started as root writes its logs and pid file as its own user.
        os.chmod(folder, 0o777)
        port = free_port()
        ports = " ".join(str(p) for p in site_ports(site))
        lines = [
            f"http_port 127.0.0.1:{port}",
            f"pid_filename {folder}/squid.pid",
            f"logformat {LOG_FORMAT}",
            f"access_log stdio:{folder}/access.log quill",
            f"cache_log {folder}/cache.log",
            f"coredump_dir {folder}",
            "cache deny all",
            "cache_mem 0 MB",
            "netdb_filename none",
            "pinger_enable off",
            "dns_nameservers 127.0.0.1",
            "shutdown_lifetime 1 seconds",
            "visible_hostname localhost",
            "acl CONNECT method CONNECT",
            f"acl site_ports port {ports}",
            "http_access deny !site_ports",
        ]
        if mode == "login":
            user, password = login
            passwords = folder / "passwords"
            subprocess.run([HTPASSWD, "-b", "-B", "-c", str(passwords), user, password], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.chmod(passwords, 0o644)
            lines += [f"auth_param basic program {BASIC_AUTH} {passwords}",
                      "auth_param basic realm Quill test world proxy",
                      "acl authed proxy_auth REQUIRED",
                      "http_access allow localhost authed"]
        elif mode == "deny":
            lines += ["acl site dstdomain localhost", "http_access deny site"]
        else:
            lines += ["http_access allow localhost"]
        lines += ["http_access deny all"]
        (folder / "squid.conf").write_text("\n".join(lines) + "\n")
        # Its own service name, so that instances running at once keep their shared segments apart.
        with open(folder / "squid.out", "wb") as out:
            process = subprocess.Popen([SQUID, "-N", "-n", f"quill{port}", "-f", str(folder / "squid.conf")],
                                       stdin=subprocess.DEVNULL, stdout=out, stderr=out, start_new_session=True)
        proxy = cls(process, folder, port)
        try:
            proxy.wait_until_listening()
            yield proxy
        finally:
            proxy.stop()
            shutil.rmtree(folder, ignore_errors=True)

    def wait_until_listening(self):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                break
            with contextlib.suppress(OSError), socket.create_connection(("127.0.0.1", self.port), timeout=1):
                return
            time.sleep(0.05)
        raise harness.HarnessError("squid did not start: " + self.text("squid.out") + self.text("cache.log"))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=30)

    def text(self, name):
        path = self.folder / name
        return path.read_text(errors="replace") if path.exists() else ""

    def access_log(self):
        """Every request squid has logged so far: client, status ("TCP_TUNNEL/200", "TCP_DENIED/407"),
        method, url, user ("-" when none) and local (squid's own address towards the site, "-:-" when it
        made no connection)."""
        entries = []
        for line in self.text("access.log").splitlines():
            fields = line.split()
            if len(fields) == 6 and fields[5].startswith("local="):
                entries.append({"client": fields[0], "status": fields[1], "method": fields[2], "url": fields[3],
                                "user": fields[4], "local": fields[5][len("local="):]})
        return entries


@contextlib.contextmanager
def down():
    """The address of a proxy that is not there: a port free at this moment, with nothing listening."""
    yield f"127.0.0.1:{free_port()}"


@contextlib.contextmanager
def never_answers():
    """A proxy that accepts connections (the system completes them from its backlog) and never says a
    word: its socket listens and is never read."""
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(64)
        yield f"127.0.0.1:{listener.getsockname()[1]}"
