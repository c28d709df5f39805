#!/usr/bin/python3
"""A published calendar for the source tests: GET /feed.ics serves the file named on the command
line with an ETag and Last-Modified, and answers 304 when the request's If-None-Match names the
current ETag. /loop redirects to itself, /big sends more than a calendar may be. Every request is
appended to the log file ("METHOD PATH STATUS"), so that a test can count them. With --tls CERT
KEY it serves https with that certificate (a self-signed one, for the trust tests)."""

import argparse
import hashlib
import http.server
import os
import ssl


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--feed", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready-file", required=True)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = parser.parse_args()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *unused):
            pass

        def note(self, status):
            with open(args.log, "a") as log:
                log.write(f"{self.command} {self.path} {status}\n")

        def do_GET(self):
            if self.path == "/loop":
                self.note(302)
                self.send_response(302)
                self.send_header("Location", "/loop")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if self.path == "/big":
                self.note(200)
                chunk = b"X" * (1 << 20)
                self.send_response(200)
                self.send_header("Content-Length", str(len(chunk) * 64))
                self.end_headers()
                try:
                    for _ in range(64):
                        self.wfile.write(chunk)
                except (BrokenPipeError, ConnectionResetError):
                    pass
                return
            if self.path != "/feed.ics":
                self.note(404)
                self.send_error(404)
                return
            with open(args.feed, "rb") as f:
                body = f.read()
            etag = '"' + hashlib.sha256(body).hexdigest()[:16] + '"'
            if self.headers.get("If-None-Match") == etag:
                self.note(304)
                self.send_response(304)
                self.send_header("ETag", etag)
                self.end_headers()
                return
            self.note(200)
            self.send_response(200)
            self.send_header("Content-Type", "text/calendar; charset=utf-8")
            self.send_header("ETag", etag)
            self.send_header("Last-Modified", "Mon, 01 Mar 2027 00:00:00 GMT")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    if args.tls:
        # A client that refuses the certificate ends the handshake; serve_forever passes over
        # that connection (an OSError) and takes the next.
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*args.tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    tmp = args.ready_file + ".tmp"
    with open(tmp, "w") as ready:
        ready.write(str(server.server_address[1]))
    os.rename(tmp, args.ready_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
