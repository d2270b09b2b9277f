#!/usr/bin/env python3
"""A firmware server for tests and demos of Ordo's firmware upgrader.

Serves a folder (the catalogue documents firmware.xml and firmware-special.xml,
and the firmware images they name) on a loopback port, and can misbehave on
purpose. It prints one line when it is ready:

    firmware-server: serving FOLDER at http://127.0.0.1:PORT/

and then one line per request. Stop it with Ctrl-C (or SIGTERM).

The ways to misbehave that name images apply to firmware images (*.bin) only,
so that the catalogue still leads to them; the others apply to every answer.
"""

import argparse
import http.server
import os
import signal
import sys
import time
import urllib.parse

CATALOGUES = ("firmware.xml", "firmware-special.xml")

# What a web server in front of the firmware server sends when it is busy:
# status 200, but a page instead of the image.
BUSY_PAGE = (b"<!DOCTYPE html>\n<html><head><title>503 Service Unavailable</title></head>\n"
             b"<body><h1>503</h1><p>The server is busy, please retry later.</p></body></html>\n")

# What an API gateway in front of the firmware server sends when something
# behind it failed: status 200, a JSON error, sent as if it were the image.
# Long enough (over 512 bytes) to pass for an image by its size alone.
JSON_ERROR = (b'{"error": {"code": 503, "message": "upstream unavailable", "detail": "'
              + b"the firmware store did not answer in time; " * 12 + b'"}}\n')

# The busy page as a server that writes UTF-16 sends it, byte order mark first.
UTF16_PAGE = b"\xff\xfe" + (BUSY_PAGE.decode() + "<!-- " + "retry later " * 8 + "-->\n").encode("utf-16-le")


def make_handler(options):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=options.root, **kwargs)

        def log_message(self, format, *args):
            print("request: " + (format % args), flush=True)

        def answer(self, status, body, headers=(), length=True):
            """Sends one answer, its body dripping when --drip is given."""
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            if length:
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.send_body(body)
            self.close_connection = True

        def send_body(self, body):
            if options.drip <= 0:
                self.wfile.write(body)
                return

            # A tenth of the rate every tenth of a second.
            piece = max(1, options.drip // 10)
            for start in range(0, len(body), piece):
                self.wfile.write(body[start:start + piece])
                self.wfile.flush()
                time.sleep(0.1)

        def send_endlessly(self):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.end_headers()
            block = bytes(range(256)) * 64
            try:
                while True:
                    self.send_body(block)
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True

        def do_GET(self):
            path = urllib.parse.urlsplit(self.path).path
            name = os.path.basename(path)

            if options.stall > 0:
                time.sleep(options.stall)
                return

            if options.not_found:
                self.send_error(404, "Not Found")
                return

            if options.redirect_to:
                self.send_response(302)
                self.send_header("Location", options.redirect_to.rstrip("/") + path)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return

            if options.redirect and not path.startswith("/moved/"):
                self.send_response(302)
                self.send_header("Location", "/moved" + path)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return

            if path.startswith("/moved/"):
                path = path[len("/moved"):]
                name = os.path.basename(path)

            if options.endless:
                self.send_endlessly()
                return

            if name in CATALOGUES and (options.malformed or options.empty):
                body = b"<firmwares><firmware pid='79'" if options.malformed else b"<firmwares/>"
                self.answer(200, body, [("Content-Type", "text/xml")])
                return

            file = os.path.realpath(os.path.join(options.root, path.lstrip("/")))

            if not file.startswith(options.root + os.sep) or not os.path.isfile(file):
                self.send_error(404, "Not Found")
                return

            with open(file, "rb") as served:
                data = served.read()

            if name.endswith(".bin") and self.misbehave_with_image(data):
                return

            kind = "text/xml" if name.endswith(".xml") else "application/octet-stream"
            self.answer(200, data, [("Content-Type", kind)])

        def misbehave_with_image(self, data):
            if options.cut_images:
                # Announces the whole image, sends half of it and hangs up.
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[: len(data) // 2])
            elif options.long_images:
                # Announces one byte less than it sends, then hangs up.
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(data) - 1))
                self.end_headers()
                self.wfile.write(data)
            elif options.long_chunked_images:
                # The same length, but the image goes out in chunks, which
                # carry it whole: a client reads the chunks, not the length.
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(data) - 1))
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                self.wfile.write(b"%x\r\n" % len(data) + data + b"\r\n0\r\n\r\n")
            elif options.json_error:
                self.answer(200, JSON_ERROR, [("Content-Type", "application/octet-stream")])
            elif options.utf16_page:
                self.answer(200, UTF16_PAGE, [("Content-Type", "application/octet-stream")])
            elif options.web_page:
                self.answer(200, BUSY_PAGE, [("Content-Type", options.web_page)])
            elif options.partial_images:
                half = data[: len(data) // 2]
                self.answer(206, half, [("Content-Type", "application/octet-stream"),
                                        ("Content-Range", "bytes 0-%d/%d" % (len(half) - 1, len(data)))])
            elif options.no_content:
                self.answer(204, b"")
            elif options.no_length:
                self.answer(200, data, [("Content-Type", "application/octet-stream")], length=False)
            elif options.two_lengths:
                self.answer(200, data, [("Content-Type", "application/octet-stream"),
                                        ("Content-Length", str(len(data) + 1))])
            else:
                return False

            self.close_connection = True
            return True

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True, help="the folder to serve")
    parser.add_argument("--port", type=int, default=0, help="the port (default: a free one)")
    parser.add_argument("--not-found", action="store_true", help="answer every request with 404")
    parser.add_argument("--malformed", action="store_true", help="serve catalogues that are not well-formed XML")
    parser.add_argument("--empty", action="store_true", help="serve catalogues without entries")
    parser.add_argument("--stall", type=float, default=0, metavar="SECONDS",
                        help="take every request and answer nothing for that long")
    parser.add_argument("--redirect", action="store_true", help="redirect every request once (302), to this server")
    parser.add_argument("--redirect-to", metavar="URL",
                        help="redirect every request (302) to URL followed by the request's path")
    parser.add_argument("--drip", type=int, default=0, metavar="BYTES",
                        help="send every answer's body at BYTES bytes a second")
    parser.add_argument("--endless", action="store_true",
                        help="answer every request with status 200 and a body that never ends, without a length")
    parser.add_argument("--cut-images", action="store_true",
                        help="send only half of every image, after announcing its whole length")
    parser.add_argument("--long-images", action="store_true",
                        help="send every image whole after announcing a Content-Length one byte short, "
                             "and close the connection")
    parser.add_argument("--long-chunked-images", action="store_true",
                        help="send every image whole in chunks, with a Content-Length one byte short")
    parser.add_argument("--json-error", action="store_true",
                        help="answer every image request with status 200 and a JSON error ({\"error\": ...}), "
                             "sent as application/octet-stream")
    parser.add_argument("--utf16-page", action="store_true",
                        help="answer every image request with status 200 and the 'please retry later' web page "
                             "in UTF-16 with its byte order mark, sent as application/octet-stream")
    parser.add_argument("--web-page", nargs="?", const="text/html; charset=utf-8", metavar="TYPE",
                        help="answer every image request with status 200 and a 'please retry later' web page, "
                             "sent as TYPE (default: text/html)")
    parser.add_argument("--partial-images", action="store_true",
                        help="answer every image request with 206 and the first half of the image")
    parser.add_argument("--no-content", action="store_true", help="answer every image request with 204")
    parser.add_argument("--no-length", action="store_true",
                        help="send every image without a Content-Length, ending it by closing the connection")
    parser.add_argument("--two-lengths", action="store_true",
                        help="send every image with two Content-Length headers: its length and one more")
    options = parser.parse_args()
    options.root = os.path.realpath(options.root)

    if not os.path.isdir(options.root):
        parser.error("no folder " + options.root)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), make_handler(options))
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    print("firmware-server: serving %s at http://127.0.0.1:%d/" % (options.root, server.server_address[1]),
          flush=True)

    try:
        server.serve_forever()
    except (KeyboardInterrupt, SystemExit):
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
