#!/usr/bin/env python3
"""A local RFC 3161 timestamp server for the signing test: answers each query with a reply
that `openssl ts` signs with the test's timestamping key. Prints its port, then serves until
it is ended.

Usage: timestamp_server.py DIR   (DIR holds tsa.cnf, tsa-key.pem and tsa-cert.pem)
"""
import http.server
import subprocess
import sys
from pathlib import Path


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        reply = subprocess.run(
            ["openssl", "ts", "-reply", "-config", str(folder / "tsa.cnf"), "-queryfile", "/dev/stdin",
             "-inkey", str(folder / "tsa-key.pem"), "-signer", str(folder / "tsa-cert.pem")],
            input=query, capture_output=True, check=True).stdout
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    folder = Path(sys.argv[1])
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_port, flush=True)
    server.serve_forever()
