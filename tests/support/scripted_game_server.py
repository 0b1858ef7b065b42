#!/usr/bin/env python3
"""A scripted game server for tests, on 127.0.0.1 only.

    scripted_game_server.py --script S.json --port-file P --log L.jsonl

S.json is {"start": "<body of every /start reply>", "states": ["<body>", ...]}: each /stav
request takes the next body, and the last one repeats once the list is used up. A reply other
than 200 OK is {"status": "404 Not Found", "body": "..."} in place of a body. The server
listens on an ephemeral port, writes that port number to P once it accepts connections, and
answers HTTP/1.1 with Content-Length, keeping connections open. L gets one JSON line per request,
flushed at once: {"n": i, "path": "...", "query": {...}, "headers": {...}, "conn": k, "t": seconds,
"raw": "<the request line and headers as received, latin-1>"}, t on a monotonic clock.
Any other path gets 404. A request with an Origin header gets the cross-origin headers that let
that page read the reply. It stops on SIGTERM (or SIGINT).

Imported, it gives the tests ScriptedServer, which runs this program with a script on a port of
its own and reads its log, and the replies a script is made of (start_reply, state_reply).
"""

import argparse
import json
import os
import signal
import socket
import subprocess
import sys
import threading
import time
from urllib.parse import parse_qsl, urlsplit

from harness import Failed, stop, wait_for


class Script:
    def __init__(self, data):
        self.start = data.get("start", "")
        self.states = list(data.get("states", [])) or [""]
        self.next_state = 0
        self.lock = threading.Lock()
        self.count = 0

    def state_body(self):
        with self.lock:
            body = self.states[min(self.next_state, len(self.states) - 1)]
            self.next_state += 1
            return body

    def number(self):
        with self.lock:
            n = self.count
            self.count += 1
            return n


class Log:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8")
        self.lock = threading.Lock()

    def write(self, entry):
        with self.lock:
            self.file.write(json.dumps(entry, ensure_ascii=False) + "\n")
            self.file.flush()


def read_request(conn, buffer):
    """Returns (request line, headers, rest of the buffer, the request head as received), or
    None when the peer closed."""
    while b"\r\n\r\n" not in buffer:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        buffer += chunk
        if len(buffer) > 1 << 20:
            return None
    head, _, rest = buffer.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip()] = value.strip()
    # Requests carry no body here; a Content-Length one is skipped.
    length = int(headers.get("Content-Length", "0") or 0)
    while len(rest) < length:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        rest += chunk
    return lines[0], headers, rest[length:], head + b"\r\n\r\n"


def serve_connection(conn, conn_number, script, log):
    buffer = b""
    with conn:
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        while True:
            try:
                request = read_request(conn, buffer)
            except OSError:
                return
            if request is None:
                return
            line, headers, buffer, raw = request
            received = time.monotonic()
            parts = line.split(" ")
            target = parts[1] if len(parts) > 1 else ""
            url = urlsplit(target)
            query = dict(parse_qsl(url.query, keep_blank_values=True))
            n = script.number()
            log.write({"n": n, "path": url.path, "query": query, "headers": headers,
                       "conn": conn_number, "t": received, "raw": raw.decode("latin-1")})
            extra = ""
            if url.path == "/start":
                status, body, extra = reply_of(script.start)
            elif url.path == "/stav":
                status, body, extra = reply_of(script.state_body())
            else:
                status, body = "404 Not Found", "Not Found"
            data = body.encode("utf-8")
            # A page from another origin (the browser tests' page) may read the replies.
            origin = headers.get("Origin", "")
            cors = (f"Access-Control-Allow-Origin: {origin}\r\n"
                    "Access-Control-Allow-Credentials: true\r\nVary: Origin\r\n"
                    "Access-Control-Expose-Headers: Retry-After\r\n") if origin else ""
            reply = (f"HTTP/1.1 {status}\r\nContent-Type: text/html; charset=utf-8\r\n"
                     f"Content-Length: {len(data)}\r\nConnection: keep-alive\r\n{extra}{cors}"
                     "\r\n").encode("latin-1") + data
            try:
                conn.sendall(reply)
            except OSError:
                return


def reply_of(entry):
    """A script's reply: a body alone (200 OK), or {"status": ..., "body": ...} with, optionally,
    "headers": lines to add, each ending in CR LF. Gives the status, the body and those lines."""
    if isinstance(entry, dict):
        return entry.get("status", "200 OK"), entry.get("body", ""), entry.get("headers", "")
    return "200 OK", entry, ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--script", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    with open(args.script, encoding="utf-8") as f:
        script = Script(json.load(f))
    log = Log(args.log)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)

    stop = threading.Event()

    def on_signal(signum, frame):
        stop.set()
        try:
            listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    # The port file appears whole: written aside, then renamed into place.
    tmp = args.port_file + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(str(listener.getsockname()[1]))
    os.replace(tmp, args.port_file)

    conn_number = 0
    listener.settimeout(0.5)
    while not stop.is_set():
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        except OSError:
            break
        conn.settimeout(None)
        threading.Thread(target=serve_connection, args=(conn, conn_number, script, log),
                         daemon=True).start()
        conn_number += 1
    listener.close()
    return 0


def start_reply(game, x, y, vx, vy, fuel, pad_left, pad_right):
    """The body of a /start reply: the game's id, place, speed, fuel and the pad's ends."""
    return f"{game}\r\n{x} {y}\r\n{vx} {vy}\r\n{fuel}\r\n{pad_left} {pad_right}"


def state_reply(x, y, vx, vy, fuel):
    """The body of a /stav reply of a game that goes on."""
    return f"0\r\n{x} {y}\r\n{vx} {vy}\r\n{fuel}"


def status_reply(status, body=""):
    """A reply of a script with a status other than 200 OK, e.g. "404 Not Found"."""
    return {"status": status, "body": body}


def read_log(path):
    """The entries of a JSON-lines log that another process is appending to, as far as they are
    whole: a read that meets a line still being written (even one whose bytes are not all there
    yet) stops before it, and the next read gets it."""
    entries = []
    if not os.path.exists(path):
        return entries
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if not line.endswith("\n"):
                break
            try:
                entries.append(json.loads(line))
            except json.JSONDecodeError:
                break
    return entries


class ScriptedServer:
    """This program with a script ({"start": ..., "states": [...]}), on a port of its own; its
    files go into out, named after it: NAME.json (the script), NAME.port, NAME.jsonl (the log)."""

    def __init__(self, out, name, script, seconds=30):
        self.log = os.path.join(out, name + ".jsonl")
        port_file = os.path.join(out, name + ".port")
        script_file = os.path.join(out, name + ".json")
        for stale in (self.log, port_file):
            if os.path.exists(stale):
                os.remove(stale)
        with open(script_file, "w", encoding="utf-8") as f:
            json.dump(script, f)
        self.proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--script",
                                      script_file, "--port-file", port_file, "--log", self.log])

        def port():
            if self.proc.poll() is not None:
                raise Failed(f"the scripted server {name} ended with {self.proc.returncode}")
            return os.path.exists(port_file) and open(port_file).read().strip()

        self.port = int(wait_for(name + " port", port, seconds))

    def requests(self):
        """The requests logged so far."""
        return read_log(self.log)

    def states(self):
        """The /stav requests logged so far."""
        return [r for r in self.requests() if r["path"] == "/stav"]

    def starts(self):
        """The /start requests logged so far."""
        return [r for r in self.requests() if r["path"] == "/start"]

    def wait_requests(self, what, n, seconds=30):
        """The requests logged, once there are at least n."""
        return wait_for(what, lambda: (lambda r: r if len(r) >= n else None)(self.requests()),
                        seconds)

    def stop(self):
        return stop(self.proc)


if __name__ == "__main__":
    sys.exit(main())
