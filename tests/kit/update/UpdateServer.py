#!/usr/bin/python3
"""A stand-in update server for the tests: HTTPS on the address given (127.0.0.1 by default) with the
certificate it is given.

It writes the port it listens on to <state>/port, records every request as one JSON line in
<state>/requests.jsonl (method, path, headers in order, body) and answers with the status in
<state>/status (200 when absent) and the bytes of <state>/response, or, while <state>/stream holds
"<length> <announced>", with that many bytes made as they are sent (announced in Content-Length when 1).
"""
import http.server
import json
import os
import ssl
import sys


def main():
    cert, key, state = sys.argv[1:4]
    address = sys.argv[4] if len(sys.argv) > 4 else "127.0.0.1"

    class Handler(http.server.BaseHTTPRequestHandler):
        def _answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
            record = {
                "method": self.command,
                "path": self.path,
                "headers": [[name, value] for name, value in self.headers.items()],
                "body": body.decode("utf-8", "replace"),
            }
            with open(os.path.join(state, "requests.jsonl"), "a", encoding="utf-8") as log:
                log.write(json.dumps(record) + "\n")
            status = 200
            try:
                with open(os.path.join(state, "status"), encoding="utf-8") as f:
                    status = int(f.read().strip() or 200)
            except FileNotFoundError:
                pass
            try:
                with open(os.path.join(state, "stream"), encoding="utf-8") as f:
                    length, announced = (int(word) for word in f.read().split())
                self._stream(status, length, announced)
                return
            except FileNotFoundError:
                pass
            try:
                with open(os.path.join(state, "response"), "rb") as f:
                    answer = f.read()
            except FileNotFoundError:
                answer = b""
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)

        def _stream(self, status, length, announced):
            """Sends `length` bytes made on the fly, until the client stops reading."""
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            if announced:
                self.send_header("Content-Length", str(length))
            self.end_headers()
            chunk = b" " * 65536
            try:
                self.wfile.write(b'{"Latest Version String": "')
                while length > 0:
                    self.wfile.write(chunk[:length])
                    length -= len(chunk)
            except (BrokenPipeError, ConnectionResetError, OSError):
                pass
            self.close_connection = True

        do_POST = _answer
        do_GET = _answer

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer((address, 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    # Written last and renamed into place, so that a reader never sees a partial port.
    port_file = os.path.join(state, "port")
    with open(port_file + ".tmp", "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
