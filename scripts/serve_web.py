#!/usr/bin/env python3
"""Serves the web page on 127.0.0.1 for trying it, cross-origin isolated
(the two headers that let the page run its engine on two threads).

    scripts/serve_web.py PORT SITE_DIR
"""
import functools
import http.server
import sys


class IsolatedHandler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()


def main():
    port, site = int(sys.argv[1]), sys.argv[2]
    handler = functools.partial(IsolatedHandler, directory=site)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"serving {site} on http://127.0.0.1:{port}/ (cross-origin isolated)")
        server.serve_forever()


if __name__ == "__main__":
    main()
