"""Silent installations under Wine from web servers other than the test world's own, each started here on a
loopback port chosen free at run time, with a configuration of its own in a scratch folder, and ended by
its PID: Apache httpd over TLS (the configuration document too), lighttpd, and Python's http.server behind
TLS, which answers no ranges. Debian's lighttpd carries no TLS module (that is lighttpd-mod-openssl), so it
serves the packages over plain HTTP, which packages may come over, and the test world's site the document
that names it. The test world's site answers the pings, the country lookup and the baseline in every row.

Then a throttled lighttpd (connection.kbytes-per-second) serves a file large enough for pieces to the
installer's own transport (transfer_file): its access log shows the pieces over 4 connections.

usage: test_other_servers.py INSTALLER TRANSFER_FILE"""
import contextlib
import hashlib
import http.server
import json
import os
import pathlib
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

import harness

INSTALLER = sys.argv.pop(1) if len(sys.argv) > 1 else None
TRANSFER = sys.argv.pop(1) if len(sys.argv) > 1 else None

PACKAGE = "qvm1.8.0_65full.msi"
MODULES = pathlib.Path("/usr/lib/apache2/modules")
# Apache's and lighttpd's access logs (one format for both): client, client port (one per connection), request, status, bytes
# sent, the Range asked for.
LOG_FORMAT = r'%h %{remote}p \"%r\" %>s %b \"%{Range}i\"'
LOG_LINE = re.compile(r'(\S+) (\d+) "(\S+) (\S+) [^"]*" (\d+) (\S+) "([^"]*)"')


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_port(port, process, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise harness.HarnessError(f"the server ended at once ({process.returncode})")
        with socket.socket() as client:
            if client.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.05)
    raise harness.HarnessError(f"nothing listens on port {port}")


def access_records(path):
    """(port, method, path, status, range) of every line of an access log in LOG_LINE's form."""
    records = []
    for line in pathlib.Path(path).read_text().splitlines():
        match = LOG_LINE.fullmatch(line.strip())
        if match:
            records.append((match.group(2), match.group(3), match.group(4), int(match.group(5)),
                            match.group(7)))
    return records


class Folder:
    """A scratch folder with a document root the servers' own users can read (Apache leaves root for
    www-data): <folder>/root/qvm holds the served packages."""

    def __init__(self):
        self.path = pathlib.Path(tempfile.mkdtemp(prefix="qtw-servers-"))
        self.root = self.path / "root"
        self.qvm = self.root / "qvm"
        self.qvm.mkdir(parents=True)
        for folder in (self.path, self.root, self.qvm):
            folder.chmod(0o755)

    def serve(self, world, document=None):
        for file in world.served.iterdir():
            if file.is_file():
                shutil.copyfile(file, self.qvm / file.name)
        if document is not None:
            (self.qvm / "installer-config.xml").write_bytes(document)
        for file in self.qvm.iterdir():
            file.chmod(0o644)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


@contextlib.contextmanager
def running(command, port, log_path=None):
    """The server of `command` in the foreground, listening on `port`; ended by its PID."""
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        wait_for_port(port, process)
        yield process
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=30)


def apache(folder, world, port):
    """Apache httpd over TLS with the test world's server certificate, as a foreground process."""
    config = folder.path / "httpd.conf"
    config.write_text(f"""ServerRoot "{folder.path}"
ServerName localhost
Listen 127.0.0.1:{port}
PidFile {folder.path}/httpd.pid
DefaultRuntimeDir {folder.path}
Mutex file:{folder.path}
ErrorLog {folder.path}/error.log
LoadModule mpm_event_module {MODULES}/mod_mpm_event.so
LoadModule authz_core_module {MODULES}/mod_authz_core.so
LoadModule mime_module {MODULES}/mod_mime.so
LoadModule ssl_module {MODULES}/mod_ssl.so
User www-data
Group www-data
TypesConfig /etc/mime.types
DocumentRoot {folder.root}
<Directory />
    Require all granted
</Directory>
LogFormat "{LOG_FORMAT}" ranges
CustomLog {folder.path}/access.log ranges
SSLEngine on
SSLCertificateFile {world.pki}/tls-chain.pem
SSLCertificateKeyFile {world.pki}/tls.key
""")
    return ["/usr/sbin/apache2", "-f", str(config), "-DFOREGROUND"]


def lighttpd(folder, port, kbytes_per_second=None):
    config = folder.path / "lighttpd.conf"
    throttle = f"connection.kbytes-per-second = {kbytes_per_second}\n" if kbytes_per_second else ""
    config.write_text(f"""server.document-root = "{folder.root}"
server.bind = "127.0.0.1"
server.port = {port}
server.pid-file = "{folder.path}/lighttpd.pid"
server.errorlog = "{folder.path}/error.log"
server.modules = ("mod_accesslog")
accesslog.filename = "{folder.path}/access.log"
accesslog.format = "{LOG_FORMAT}"
mimetype.assign = (".xml" => "text/xml", "" => "application/octet-stream")
{throttle}""")
    return ["lighttpd", "-D", "-f", str(config)]


NO_RANGES_SERVER = """
import functools, http.server, json, ssl, sys
root, port, chain, key, log = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]

class Handler(http.server.SimpleHTTPRequestHandler):
    def log_request(self, code="-", size="-"):
        with open(log, "a") as out:
            out.write(json.dumps({"path": self.path, "status": int(code), "range": self.headers.get("Range")})
                      + "\\n")

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(chain, key)
server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=root))
server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
"""


def tls_without_ranges(folder, world, port):
    """Python's http.server behind TLS: it knows nothing of ranges and answers every GET with the whole
    file."""
    script = folder.path / "no_ranges_server.py"
    script.write_text(NO_RANGES_SERVER)
    return [sys.executable, str(script), str(folder.root), str(port), str(world.pki / "tls-chain.pem"),
            str(world.pki / "tls.key"), str(folder.path / "access.jsonl")]


def document_of(site):
    """The configuration document as the test world's site serves it (its addresses expanded)."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    with urllib.request.urlopen(site.config_url, context=context, timeout=30) as answer:
        return answer.read()


class OtherServers(unittest.TestCase):
    maxDiff = None

    def install(self, world, name, site, document_url):
        """A silent installation in a fresh prefix from `document_url`; its exit code and log."""
        with harness.Prefix.clone(world, name) as prefix:
            prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", document_url, view=32)
            run = prefix.run([harness.windows_path(INSTALLER), "/s"], timeout=300,
                             extra_env={"QUILL_TEST_MESSAGEBOX_ANSWERS": "1"})
            logs = [folder / "qusched.log" for folder in prefix.temp_dirs() if (folder / "qusched.log").exists()]
            log = logs[0].read_bytes().decode("cp1252", errors="replace") if logs else ""
            self.assertEqual(run.exit_code, 0, log[-3000:])
            self.assertTrue(log.rstrip("\r\n").endswith("Wrapper exit code: 0"), log[-500:])
            versions = [str(p) for p in prefix.installed_products()]
            self.assertTrue(any("1.8.0_65" in text for text in versions), versions)
            return log

    def test_silent_installation_from_each_server(self):
        self.assertTrue(INSTALLER, "the installer's path is the first argument")
        world = harness.World.from_environment()
        rows = [
            # (name, server, scheme, the document from the server itself)
            ("apache", "apache", "https", True),
            ("lighttpd", "lighttpd", "http", False),
            ("tls-without-ranges", "no-ranges", "https", True),
        ]
        for name, kind, scheme, own_document in rows:
            with self.subTest(name):
                port = free_port()
                base = f"{scheme}://localhost:{port}"
                folder = Folder()
                try:
                    with harness.Site.start(world, document={"fields": {"msi-url": base + "/qvm"}}) as site:
                        document = document_of(site)
                        self.assertIn(f"<msi-url>{base}/qvm</msi-url>".encode(), document)
                        folder.serve(world, document if own_document else None)
                        command = {"apache": lambda: apache(folder, world, port),
                                   "lighttpd": lambda: lighttpd(folder, port),
                                   "no-ranges": lambda: tls_without_ranges(folder, world, port)}[kind]()
                        with running(command, port):
                            document_url = base + "/qvm/installer-config.xml" if own_document else site.config_url
                            log = self.install(world, f"servers-{name}", site, document_url)
                        self.assertIn(f"Downloading {base}/qvm/{PACKAGE} from {base}/qvm/{PACKAGE}", log)
                        if kind == "no-ranges":
                            records = [json.loads(line) for line in
                                       (folder.path / "access.jsonl").read_text().splitlines()]
                            gets = [(r["status"], r["range"]) for r in records if r["path"] == f"/qvm/{PACKAGE}"]
                            # The range of the first piece is ignored: the whole file comes at once.
                            self.assertEqual(len(gets), 1, gets)
                            self.assertEqual(gets[0][0], 200, gets)
                            self.assertIsNotNone(gets[0][1], gets)
                        else:
                            gets = [r for r in access_records(folder.path / "access.log")
                                    if r[2] == f"/qvm/{PACKAGE}" and r[1] == "GET"]
                            # One closed range for the first piece: the file is smaller than it.
                            self.assertEqual([(r[3], r[4]) for r in gets], [(206, "bytes=0-4194303")], gets)
                            if own_document:
                                documents = [r for r in access_records(folder.path / "access.log")
                                             if r[2] == "/qvm/installer-config.xml"]
                                self.assertTrue(documents and all(r[3] == 200 for r in documents), documents)
                finally:
                    folder.remove()

    def test_throttled_lighttpd_gives_pieces_over_four_connections(self):
        self.assertTrue(TRANSFER, "the transfer program's path is the second argument")
        world = harness.World.from_environment()
        folder = Folder()
        try:
            # 17 MiB: over the 16 MiB from which a file comes in pieces.
            content = os.urandom(17 << 20)
            (folder.qvm / "large.bin").write_bytes(content)
            (folder.qvm / "large.bin").chmod(0o644)
            port = free_port()
            with harness.Prefix.clone(world, "servers-lighttpd-throttled") as prefix, \
                    running(lighttpd(folder, port, kbytes_per_second=4096), port):
                target = prefix.path / "drive_c" / "large.bin"
                run = prefix.run([harness.windows_path(TRANSFER), f"http://localhost:{port}/qvm/large.bin",
                                  r"C:\large.bin"], timeout=300)
                self.assertEqual(run.exit_code, 0, run.stdout + run.stderr)
                self.assertIn(f"bytes={len(content)} sha256={hashlib.sha256(content).hexdigest()}", run.stdout)
                self.assertEqual(target.read_bytes(), content)
            # The server is ended: its log is complete.
            gets = [r for r in access_records(folder.path / "access.log") if r[2] == "/qvm/large.bin"]
            self.assertTrue(all(r[1] == "GET" and r[3] == 206 for r in gets), gets)
            ranges = sorted((int(first), int(last)) for first, last in
                            (re.fullmatch(r"bytes=(\d+)-(\d+)", r[4]).groups() for r in gets))
            self.assertEqual(ranges[0], (0, (4 << 20) - 1), ranges)
            for before, after in zip(ranges, ranges[1:]):
                self.assertEqual(after[0], before[1] + 1, ranges)
            self.assertEqual(ranges[-1][1], len(content) - 1, ranges)
            # The first piece, then the rest in pieces over four connections kept alive between pieces.
            self.assertGreater(len(gets), 4, gets)
            self.assertEqual(len({r[0] for r in gets[1:]}), 4, gets)
        finally:
            folder.remove()


if __name__ == "__main__":
    unittest.main()
