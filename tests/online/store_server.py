#!/usr/bin/env python3
"""The store web service as the tests see it, on 127.0.0.1 at a free port.

Speaks the store's protocol under the base path "/store": login, sign-up and refresh with
bearer tokens, the catalog with its "X-User-Logged-In" header, download addresses that need
the hourly key "k", device tokens, the archive files under "/files/", and the version list.
Tests steer it through "/_control/": set the catalog, the accounts, the archives, the version
list and per-path answers (status, body, a stall, a truncated body), and read what it heard.

Prints "PORT <n>" on its first line once it listens; ends when the process named by
"--parent" has gone (the test stops it itself too).
"""
import base64
import hashlib
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()
state = {
    "accounts": {"user@example.com": "secret"},
    "tokens": {},            # token -> e-mail
    "next_token": 1,
    "expires_in": 86400,
    "catalog": [],
    "files": {},             # name -> bytes
    "versions": None,        # the version list document, or None for a 404
    "overrides": {},         # "METHOD /path" -> {"status", "body", "headers", "stall", "truncate", "times"}
    "requests": [],
}


def request_keys():
    """The keys of this local hour and the one before (a request may cross the hour)."""
    keys = []
    for offset in (0, 3600):
        hour = time.localtime(time.time() - offset)
        start = time.mktime((hour.tm_year, hour.tm_mon, hour.tm_mday, hour.tm_hour, 0, 0, 0, 0, -1))
        keys.append(hashlib.md5(str(int(start)).encode()).hexdigest())
    return keys


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=None, truncate=None, stall=0):
        data = body if isinstance(body, bytes) else json.dumps(body).encode() if not isinstance(body, str) else body.encode()
        self.send_response(status)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if truncate is not None:
            self.wfile.write(data[:truncate])
            self.wfile.flush()
            if stall:
                time.sleep(stall)
            return
        if stall:
            # A quarter now, the rest after the stall: the body arrives whole, only late.
            self.wfile.write(data[: len(data) // 4])
            self.wfile.flush()
            time.sleep(stall)
            self.wfile.write(data[len(data) // 4:])
            return
        self.wfile.write(data)

    def read_form(self):
        length = int(self.headers.get("Content-Length") or 0)
        text = self.rfile.read(length).decode() if length else ""
        return {k: v[0] for k, v in urllib.parse.parse_qs(text, keep_blank_values=True).items()}, text

    def bearer(self):
        value = self.headers.get("Authorization") or ""
        return value[len("Bearer "):] if value.startswith("Bearer ") else None

    def new_token(self, email):
        token = "token-%d-%s" % (state["next_token"], hashlib.sha1(email.encode()).hexdigest()[:8])
        state["next_token"] += 1
        state["tokens"][token] = email
        return {"access_token": token, "expires_in": state["expires_in"], "token_type": "bearer"}

    def handle_any(self, method):
        parsed = urllib.parse.urlsplit(self.path)
        path = parsed.path
        query = {k: v[0] for k, v in urllib.parse.parse_qs(parsed.query).items()}
        form, raw = self.read_form() if method == "POST" else ({}, "")

        if path.startswith("/_control/"):
            return self.control(path[len("/_control/"):], raw)

        with lock:
            state["requests"].append({"method": method, "path": path, "rawPath": self.path, "query": query,
                                      "form": form, "authorization": self.headers.get("Authorization") or "",
                                      "accept": self.headers.get("Accept") or ""})
            override = state["overrides"].get(method + " " + path)
            if override is not None and override.get("times") is not None:
                override["times"] -= 1
                if override["times"] <= 0:
                    del state["overrides"][method + " " + path]

        if override is not None:
            if override.get("hang"):
                time.sleep(override["hang"])
                return
            body = override.get("body", "")
            if override.get("base64"):
                body = base64.b64decode(body)
            return self.answer(override.get("status", 200), body, override.get("headers"),
                               override.get("truncate"), override.get("stall", 0))

        with lock:
            return self.route(method, path, query, form)

    def route(self, method, path, query, form):
        if method == "POST" and path == "/store/api/auth/login":
            if state["accounts"].get(form.get("email")) == form.get("password"):
                return self.answer(200, self.new_token(form["email"]))
            return self.answer(401, {"error": "Unauthorized"})
        if method == "POST" and path == "/store/api/auth/register":
            email = form.get("email", "")
            if email in state["accounts"]:
                return self.answer(422, {"message": "The given data was invalid.", "errors": {"email": ["taken"]}})
            state["accounts"][email] = form.get("password", "")
            return self.answer(200, self.new_token(email))
        if method == "POST" and path == "/store/api/auth/refresh":
            email = state["tokens"].pop(self.bearer() or "", None)
            if email is None:
                return self.answer(401, {"error": "Unauthorized"})
            return self.answer(200, self.new_token(email))
        if method == "GET" and path == "/store/product_catalog.json":
            logged_in = (self.bearer() or "") in state["tokens"]
            return self.answer(200, state["catalog"], {"X-User-Logged-In": "true" if logged_in else "false"})
        if method == "GET" and path.startswith("/store/api/products/") and path.endswith("/download-url"):
            if query.get("k") not in request_keys():
                return self.answer(403, {"message": "Invalid request key."})
            product = urllib.parse.unquote(path[len("/store/api/products/"):-len("/download-url")])
            name = "product-%s.zip" % product
            if name not in state["files"]:
                return self.answer(404, {"error": "Not found"})
            port = self.server.server_address[1]
            return self.answer(200, {"url": "http://127.0.0.1:%d/files/%s" % (port, urllib.parse.quote(name))})
        if method == "POST" and path == "/store/api/push-notifications/save-token":
            if form.get("k") not in request_keys() or not form.get("token"):
                return self.answer(403, {"message": "Invalid request key."})
            return self.answer(200, {"saved": True})
        if method == "GET" and path.startswith("/files/"):
            data = state["files"].get(urllib.parse.unquote(path[len("/files/"):]))
            if data is None:
                return self.answer(404, "<html><body>Not found</body></html>")
            return self.answer(200, data, {"Content-Type": "application/zip"})
        if method == "GET" and path == "/zentaro-versions.json":
            if state["versions"] is None:
                return self.answer(404, "<html>Not found</html>")
            return self.answer(200, state["versions"])
        return self.answer(404, {"error": "Not found"})

    def control(self, command, raw):
        value = json.loads(raw) if raw else None
        with lock:
            if command == "catalog":
                state["catalog"] = value
            elif command == "file":
                state["files"][value["name"]] = base64.b64decode(value["data"])
            elif command == "versions":
                state["versions"] = value
            elif command == "override":
                state["overrides"][value["route"]] = value
            elif command == "clear-override":
                state["overrides"].pop(value["route"], None)
            elif command == "settings":
                state.update(value)
            elif command == "revoke-tokens":
                state["tokens"].clear()
            elif command == "requests":
                return self.answer(200, state["requests"])
            return self.answer(200, {"ok": True})

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    parent = int(sys.argv[sys.argv.index("--parent") + 1]) if "--parent" in sys.argv else os.getppid()
    while True:
        time.sleep(0.5)
        try:
            os.kill(parent, 0)
        except OSError:
            break
    server.shutdown()


if __name__ == "__main__":
    main()
