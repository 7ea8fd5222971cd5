#!/usr/bin/env python3
"""A time-stamping authority on loopback for the signing tests: RFC 3161 requests over HTTP POST,
answered by OpenSSL's `ts -reply` with a TSA certificate made by the test.

    timestamp_authority.py OPENSSL_TS_CONFIG PORT_FILE REQUEST_LOG

Listens on 127.0.0.1 on a free port, writes the port to PORT_FILE once it accepts connections,
and appends one line per answered request to REQUEST_LOG (its HTTP status).
"""
import http.server
import subprocess
import sys
import tempfile


class TimestampHandler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        query = self.rfile.read(length)
        with tempfile.TemporaryDirectory() as work:
            with open(work + "/query.tsq", "wb") as file:
                file.write(query)
            answer = subprocess.run(
                ["openssl", "ts", "-reply", "-config", sys.argv[1], "-queryfile",
                 work + "/query.tsq", "-out", work + "/reply.tsr"],
                capture_output=True)
            reply = b""
            if answer.returncode == 0:
                with open(work + "/reply.tsr", "rb") as file:
                    reply = file.read()
        status = 200 if reply else 400
        with open(sys.argv[3], "a") as log:
            log.write("%d\n" % status)
        self.send_response(status)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *arguments):
        pass  # the request log above is the test's record


server = http.server.HTTPServer(("127.0.0.1", 0), TimestampHandler)
with open(sys.argv[2], "w") as port_file:
    port_file.write("%d\n" % server.server_address[1])
server.serve_forever()
