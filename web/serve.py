#!/usr/bin/python3
"""Serves the built page on 127.0.0.1.

    web/serve.py DIR [PORT]      (PORT 0 or absent: 8080)

PageServer is the same server for the tests, on a free port, recording every path
that the browser asks for.
"""
import functools
import http.server
import sys
import threading


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.server.requests.append(self.path.split("?", 1)[0])
        super().do_GET()


class PageServer:
    """Serves a folder on 127.0.0.1 (port 0: a free one) and records every path asked for."""

    def __init__(self, folder, port=0):
        handler = functools.partial(PageHandler, directory=folder)
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        self._server.requests = []
        self.url = f"http://127.0.0.1:{self._server.server_address[1]}/"

    @property
    def requests(self):
        return list(self._server.requests)

    def serve_forever(self):
        self._server.serve_forever()

    def __enter__(self):
        threading.Thread(target=self._server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self._server.shutdown()
        self._server.server_close()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: web/serve.py DIR [PORT]")
    server = PageServer(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 8080)
    print(f"The page: {server.url}  (Ctrl-C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
