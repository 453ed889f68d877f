#!/usr/bin/env python3
"""The test world's distribution site: one local HTTPS server (and a plain HTTP one) that plays every
address the installer talks to.

Paths (on both listeners unless noted):
  /qvm/installer-config.xml, /update/1.8.0/1.8.0_65-b17.xml   installer configuration document
  /qvm/<file>                                                  served packages (LZMA alone), banners
                                                               (QuillMarquee_<tag>.png: banners.py)
  /sp/quill_sp.dll                                             partner library (its base goes in "SPWEB=");
                                                               --sponsor-variant serves another state of it
                                                               (self-signed, tampered, unsigned,
                                                               not-compressed) with its digest in the document
  /applet/quillLatestVersion.xml                               security baseline document
  /country                                                     country lookup: "COUNTRY" response header
  /probe                                                       connectivity probe
  /ping...                                                     ping collector: every POST is recorded
  /control                                                     GET: state; POST: JSON {path: fault|null}
  /control/clear                                               POST: removes every fault

A fault is a JSON object; any of: "status" (with optional "reason"), "delay" (seconds before the answer),
"throttle" (bytes per second for this connection), "drop_after" (bytes of body, then the connection is cut),
"no_length" (no Content-Length; the body ends when the connection closes), "corrupt" (one body byte
changed), "times" (the fault applies to that many requests, then the path is served normally),
"redirect" (an address, {https}, {http} and {https_port} expanded, answered with "redirect_status", default 302, and a
Location header), "silent" (seconds: the request is read and nothing is ever answered until the client
gives up or the time has passed), "stall_after" (bytes of body, then silence for "stall" seconds, default
60, then the connection is cut), "length" (the Content-Length declared, whatever the body's size; the connection is cut after the body),
"no_ranges" (Range requests are ignored and answered with the whole body), "range_length_unknown" (a 206
names the whole length as "*"), "short_answers" (bytes: a 206 carries at most that many of the range asked
for, its Content-Range and Content-Length saying so, as some caches answer), "variant" (a name: a package
under /qvm/ is answered with that variant of it the test world made, "<stem>-<name><suffix>" from
signatures/served, for example "self-signed"; 404 when there is none), "sequence" (a list of faults:
the n-th request gets the n-th, later ones none; the fault's other keys apply to every request). A fault
key is a path, or a prefix followed by "*".

Range requests ("bytes=N-" and "bytes=N-M") of served files are answered with 206 and Content-Range
unless the fault says "no_ranges"; a range past the end, or any range of an empty file, gets 416. Each
request's record names the connection it came over ("peer"), so that connections kept alive show.

usage: server.py --served DIR --pki DIR --digests FILE --address-file FILE [--ping-log FILE]
                 [--request-log FILE] [--faults JSON|@FILE] [--document JSON|@FILE] [--document-file FILE]
                 [--baseline-file FILE] [--country XX] [--time-limit SECONDS] [--signatures DIR]
                 [--sponsor-variant NAME]
"""
import argparse
import hashlib
import http.server
import json
import os
import pathlib
import re
import select
import socket
import ssl
import struct
import sys
import threading
import time
import zlib
from xml.sax.saxutils import escape

from banners import banner_png

CONFIG_PATHS = ("/qvm/installer-config.xml", "/update/1.8.0/1.8.0_65-b17.xml")
BASELINE_PATH = "/applet/quillLatestVersion.xml"
DEFAULT_BASELINE = """<?xml version="1.0" encoding="UTF-8"?>
<qvmVersions>
  <family id="1.8.0_65" default="true" baselineVersion="1.8.0_65" latestVersion="1.8.0_65-b17">
    <ranges>
      <range minVersion="1.8.0" maxVersion="1.8.0_60"/>
    </ranges>
  </family>
  <family id="1.7.0_80" baselineVersion="1.7.0_80" latestVersion="1.7.0_80-b15"/>
  <family id="1.6.0_45" baselineVersion="1.6.0_51" latestVersion="1.6.0_51-b10"/>
</qvmVersions>
"""


def load_json_argument(text):
    if not text:
        return {}
    if text.startswith("@"):
        return json.loads(pathlib.Path(text[1:]).read_text())
    return json.loads(text)


class Site:
    """State shared by all handler threads: faults, counters, the logs and the documents."""

    def __init__(self, args):
        self.args = args
        self.served = pathlib.Path(args.served)
        self.digests = json.loads(pathlib.Path(args.digests).read_text()) if args.digests else {}
        self.sponsor_file = self.served / "quill_sp.dll"
        self.variants = pathlib.Path(args.signatures or self.served.parent / "signatures") / "served"
        if args.sponsor_variant:
            self.sponsor_file = self.variants / f"quill_sp-{args.sponsor_variant}.dll"
            self.digests = dict(self.digests)
            self.digests["quill_sp.dll"] = hashlib.sha256(self.sponsor_file.read_bytes()).hexdigest()
        self.lock = threading.Lock()
        self.faults = {}
        self.fault_uses = {}
        self.requests = []
        self.pings = []
        self.https_base = self.http_base = ""
        self.document_options = load_json_argument(args.document)
        self.set_faults(load_json_argument(args.faults))
        self.banners = {}
        # The served files' bytes by path, with the size and time they were read at.
        self.file_bytes = {}

    # --- faults ---------------------------------------------------------------------------------------
    def set_faults(self, changes):
        with self.lock:
            for path, fault in changes.items():
                if fault is None:
                    self.faults.pop(path, None)
                else:
                    self.faults[path] = dict(fault)
                self.fault_uses.pop(path, None)

    def clear_faults(self):
        with self.lock:
            self.faults.clear()
            self.fault_uses.clear()

    def take_fault(self, path):
        """The fault for this request (consuming one use of a limited fault), or None."""
        with self.lock:
            key = path if path in self.faults else None
            if key is None:
                prefixes = [k for k in self.faults if k.endswith("*") and path.startswith(k[:-1])]
                key = max(prefixes, key=len) if prefixes else None
            if key is None:
                return None
            fault = self.faults[key]
            if "sequence" in fault:
                used = self.fault_uses.get(key, 0)
                self.fault_uses[key] = used + 1
                steps = fault["sequence"]
                common = {name: value for name, value in fault.items() if name != "sequence"}
                return {**common, **(steps[used] if used < len(steps) else {})}
            times = fault.get("times")
            if times is not None:
                used = self.fault_uses.get(key, 0)
                if used >= times:
                    return None
                self.fault_uses[key] = used + 1
            return fault

    # --- records ---------------------------------------------------------------------------------------
    def record(self, log_path, entries, entry):
        with self.lock:
            entry["seq"] = len(entries) + 1
            entries.append(entry)
            if log_path:
                with open(log_path, "a", encoding="utf-8") as log:
                    log.write(json.dumps(entry) + "\n")

    # --- documents -------------------------------------------------------------------------------------
    def expand(self, text):
        port = self.https_base.rsplit(":", 1)[-1]
        return (text.replace("{https}", self.https_base).replace("{http}", self.http_base)
                .replace("{https_port}", port))

    def config_document(self):
        if self.args.document_file:
            return self.expand(pathlib.Path(self.args.document_file).read_text()).encode("utf-8")
        options = self.document_options
        fields = {
            "msi-url": "{https}/qvm",
            "online-options": "SPWEB={https}/sp",
            "offline-options": "",
            "post-status": "{https}/ping",
            "cntry-lookup": "{http}/country",
            "sponsor-preference": "testworld",
            "ignore-nbi": "0",
            "sponsor-info": self.digests.get("quill_sp.dll", ""),
        }
        fields.update(options.get("fields", {}))
        for name in options.get("omit", []):
            fields.pop(name, None)
        lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<quill-update>"]
        for language in options.get("languages", ["en"]):
            lines.append(f'  <information version="{options.get("version", "1.0")}" xml:lang="{language}">')
            for name, value in fields.items():
                lines.append(f"    <{name}>{escape(self.expand(value))}</{name}>")
            lines.append("  </information>")
        lines.append("</quill-update>")
        return ("\n".join(lines) + "\n").encode("utf-8")

    def baseline_document(self):
        if self.args.baseline_file:
            return pathlib.Path(self.args.baseline_file).read_bytes()
        return DEFAULT_BASELINE.encode("utf-8")

    def content_for(self, path):
        """(body, content type) for a GET/HEAD of path, or None when the site has nothing there."""
        if path in CONFIG_PATHS:
            return self.config_document(), "text/xml"
        if path == BASELINE_PATH:
            return self.baseline_document(), "text/xml"
        if path in ("/probe", "/country"):
            return b"", "text/plain"
        for prefix in ("/qvm/", "/sp/"):
            if path.startswith(prefix):
                name = path[len(prefix):]
                if "/" in name or "\\" in name or name.startswith("."):
                    return None
                if prefix == "/qvm/" and name.startswith("QuillMarquee_") and name.endswith(".png"):
                    tag = name[len("QuillMarquee_"):-len(".png")]
                    with self.lock:
                        banner = self.banners.setdefault(tag, banner_png(tag))
                    return banner, "image/png"
                if prefix == "/sp/" and name != "quill_sp.dll":
                    return None
                file = self.sponsor_file if prefix == "/sp/" else self.served / name
                if file.is_file():
                    return self.bytes_of(file), "application/octet-stream"
        return None

    def bytes_of(self, file):
        """The file's bytes, read again only when its size or time changed: a distribution server does
        not read a whole package for each request, and a transfer in pieces asks many times (the 55 MB
        package took ~45 ms each)."""
        status = file.stat()
        stamp = (status.st_ino, status.st_size, status.st_mtime_ns, status.st_ctime_ns)
        with self.lock:
            kept = self.file_bytes.get(file)
        if kept and kept[0] == stamp:
            return kept[1]
        body = file.read_bytes()
        with self.lock:
            self.file_bytes[file] = (stamp, body)
        return body

    def variant_for(self, path, variant):
        """(body, content type) of the named variant of a package under /qvm/, or None. Called only for a
        path content_for answered, so the name is already a plain file name."""
        if not path.startswith("/qvm/") or not re.fullmatch(r"[\w-]+", str(variant)):
            return None
        name = path[len("/qvm/"):]
        stem, dot, suffix = name.rpartition(".")
        file = self.variants / (f"{stem}-{variant}.{suffix}" if dot else f"{name}-{variant}")
        return (file.read_bytes(), "application/octet-stream") if file.is_file() else None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuillTestWorld/1.0"
    site: Site = None
    # An answer's head and body go out in separate writes; with Nagle's algorithm a small body on a
    # kept-alive connection waits ~40 ms for the client's delayed acknowledgement. Distribution servers
    # do not behave so, and the timings of the benches would carry it.
    disable_nagle_algorithm = True

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    # One entry point for every verb, so that faults and records work the same way for all of them.
    def do_GET(self):
        self.serve("GET")

    def do_HEAD(self):
        self.serve("HEAD")

    def do_POST(self):
        self.serve("POST")

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def serve(self, method):
        path = self.path.split("?", 1)[0]
        body_in = self.read_body() if method == "POST" else b""
        entry = {"time": time.time(), "method": method, "path": self.path,
                 "scheme": "https" if isinstance(self.connection, ssl.SSLSocket) else "http",
                 "user_agent": self.headers.get("User-Agent", ""), "headers": dict(self.headers.items())}
        if path.startswith("/control"):
            self.control(method, path, body_in)
            return
        fault = self.site.take_fault(path)
        entry["fault"] = fault
        entry["range"] = self.headers.get("Range")
        # Which connection asked: requests that share one came over a connection kept alive.
        entry["peer"] = f"{self.client_address[0]}:{self.client_address[1]}"
        self.silence_ended = None
        status, sent = self.answer(method, path, body_in, fault or {})
        entry["status"], entry["bytes"] = status, sent
        if self.silence_ended:
            entry["silence_ended_by"] = self.silence_ended
        self.site.record(self.site.args.request_log, self.site.requests, entry)

    def answer(self, method, path, body_in, fault):
        if fault.get("delay"):
            time.sleep(float(fault["delay"]))
        if fault.get("silent"):
            self.stay_silent(float(fault["silent"]))
            return 0, 0
        headers = {}
        served = False  # a file of the site, whose ranges are answered (an empty one has none to give)
        if path.startswith("/ping"):
            if method != "POST":
                status, body, kind = 405, b"", "text/plain"
            else:
                self.site.record(self.site.args.ping_log, self.site.pings,
                                 {"time": time.time(), "path": self.path, "headers": dict(self.headers.items()),
                                  "body": body_in.decode("utf-8", "replace")})
                status, body, kind = 200, b"OK", "text/plain"
        else:
            content = self.site.content_for(path) if method in ("GET", "HEAD") else None
            if content is not None and fault.get("variant"):
                content = self.site.variant_for(path, fault["variant"])
            if content is None:
                status, body, kind = (404 if method in ("GET", "HEAD") else 405), b"", "text/plain"
            else:
                status, served = 200, True
                body, kind = content
                if path == "/country":
                    headers["COUNTRY"] = self.site.args.country
        reason = None
        if fault.get("redirect"):
            status, body = int(fault.get("redirect_status", 302)), b""
            headers["Location"] = self.site.expand(fault["redirect"])
        elif status == 200 and served and method in ("GET", "HEAD") and not fault.get("no_ranges"):
            headers["Accept-Ranges"] = "bytes"
            self.range_total = "*" if fault.get("range_length_unknown") else len(body)
            self.short_answers = fault.get("short_answers")
            status, body = self.apply_range(body, headers)
        if "status" in fault:
            status = int(fault["status"])
            reason = fault.get("reason")
            body = b""
            headers.pop("Content-Range", None)
            if status == 407:
                headers["Proxy-Authenticate"] = 'Basic realm="testworld"'
        if fault.get("corrupt") and body:
            changed = bytearray(body)
            changed[len(changed) // 2] ^= 0xFF
            body = bytes(changed)
        self.send_response(status, reason)
        self.send_header("Content-Type", kind)
        for name, value in headers.items():
            self.send_header(name, value)
        if fault.get("no_length"):
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(fault.get("length", len(body))))
        self.end_headers()
        if method == "HEAD":
            return status, 0
        return status, self.send_body(body, fault)

    def apply_range(self, body, headers):
        """(status, body) for the request's Range header: 206 with the part asked for, 416 for a range past
        the end, or 200 with the whole body when there is no usable range."""
        wanted = self.headers.get("Range", "")
        match = re.fullmatch(r"bytes=(\d+)-(\d*)", wanted.strip())
        if not match:
            return 200, body
        first = int(match.group(1))
        last = int(match.group(2)) if match.group(2) else len(body) - 1
        if first >= len(body) or last < first:
            headers["Content-Range"] = f"bytes */{len(body)}"
            return 416, b""
        last = min(last, len(body) - 1)
        if self.short_answers:
            last = min(last, first + int(self.short_answers) - 1)
        headers["Content-Range"] = f"bytes {first}-{last}/{self.range_total}"
        return 206, body[first:last + 1]

    def stay_silent(self, seconds):
        """Says nothing until the client closes the connection or the time has passed, then cuts it. The
        request's record tells which came first ("silence_ended_by": "client" or "site")."""
        self.close_connection = True
        self.silence_ended = "site"
        raw = self.connection
        deadline = time.monotonic() + seconds
        try:
            while time.monotonic() < deadline:
                readable, _, _ = select.select([raw], [], [], 0.2)
                if readable and not raw.recv(65536):
                    self.silence_ended = "client"
                    break
        except (OSError, ValueError, ssl.SSLError):
            self.silence_ended = "client"

    def send_body(self, body, fault):
        limit = fault.get("drop_after")
        if fault.get("length") is not None and limit is None:
            limit = len(body)
        stall = fault.get("stall_after")
        if stall is not None and int(stall) < len(body):
            limit = stall
        cut = limit is not None and (int(limit) < len(body) or fault.get("length") is not None)
        if cut:
            body = body[:int(limit)]
        rate = fault.get("throttle")
        chunk = max(1, min(16384, int(rate) // 10)) if rate else 65536
        sent = 0
        started = time.monotonic()
        try:
            while sent < len(body):
                piece = body[sent:sent + chunk]
                self.wfile.write(piece)
                sent += len(piece)
                if rate:
                    ahead = sent / float(rate) - (time.monotonic() - started)
                    if ahead > 0:
                        time.sleep(ahead)
            if cut and stall is not None:
                self.wfile.flush()
                self.stay_silent(float(fault.get("stall", 60)))
                self.drop()
            elif cut:
                self.drop()
            else:
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True
        return sent

    def drop(self):
        """Cuts the connection without a proper end, as a failing network does. The bytes already sent
        are let through first: a reset that overtook them would discard them in the client's buffer, and
        the client would then meet the cut before the headers instead of inside the body."""
        self.wfile.flush()
        self.close_connection = True
        raw = self.connection
        try:
            raw.shutdown(socket.SHUT_WR)
            raw.settimeout(2)
            while raw.recv(65536):
                pass
        except OSError:
            pass
        try:
            raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            raw.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def control(self, method, path, body_in):
        if method == "POST" and path == "/control":
            self.site.set_faults(json.loads(body_in.decode("utf-8") or "{}"))
        elif method == "POST" and path == "/control/clear":
            self.site.clear_faults()
        with self.site.lock:
            state = {"faults": self.site.faults, "requests": len(self.site.requests),
                     "pings": len(self.site.pings), "https": self.site.https_base, "http": self.site.http_base}
            reply = json.dumps(state).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        if method != "HEAD":
            self.wfile.write(reply)


class PlainServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # Many clients connect at once (parallel downloads, benchmarks); the default backlog of 5 makes the
    # rest wait for TCP retries.
    request_queue_size = 64


class TlsServer(PlainServer):
    """The TLS handshake happens in the request's own thread, so one slow client never holds up others."""
    context: ssl.SSLContext = None

    def finish_request(self, request, client_address):
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--served", required=True)
    parser.add_argument("--pki", required=True)
    parser.add_argument("--digests")
    parser.add_argument("--address-file", required=True)
    parser.add_argument("--ping-log")
    parser.add_argument("--request-log")
    parser.add_argument("--faults")
    parser.add_argument("--document")
    parser.add_argument("--document-file")
    parser.add_argument("--baseline-file")
    parser.add_argument("--country", default="US")
    parser.add_argument("--time-limit", type=float, default=900.0)
    parser.add_argument("--signatures")
    parser.add_argument("--sponsor-variant",
                        choices=("maker-signed", "self-signed", "tampered", "unsigned", "not-compressed"))
    args = parser.parse_args()

    site = Site(args)
    Handler.site = site
    pki = pathlib.Path(args.pki)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pki / "tls-chain.pem", pki / "tls.key")
    TlsServer.context = context
    secure = TlsServer(("127.0.0.1", 0), Handler)
    plain = PlainServer(("127.0.0.1", 0), Handler)
    site.https_base = f"https://localhost:{secure.server_address[1]}"
    site.http_base = f"http://localhost:{plain.server_address[1]}"
    for server in (secure, plain):
        threading.Thread(target=server.serve_forever, daemon=True).start()

    address = {"https": site.https_base, "http": site.http_base, "https_port": secure.server_address[1],
               "http_port": plain.server_address[1], "pid": os.getpid()}
    target = pathlib.Path(args.address_file)
    partial = target.with_name(target.name + ".part")
    partial.write_text(json.dumps(address) + "\n")
    os.replace(partial, target)

    stop = threading.Event()
    try:
        stop.wait(args.time_limit)
    except KeyboardInterrupt:
        pass
    for server in (secure, plain):
        server.shutdown()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
