#!/usr/bin/env python3
"""A firmware server for tests and demos of Ordo's firmware upgrader.

Serves a folder (the catalogue documents firmware.xml and firmware-special.xml,
and the firmware images they name) on a loopback port, and can misbehave on
purpose. It prints one line when it is ready:

    firmware-server: serving FOLDER at http://127.0.0.1:PORT/

and then one line per request. Stop it with Ctrl-C (or SIGTERM).
"""

import argparse
import http.server
import os
import signal
import sys
import time
import urllib.parse

CATALOGUES = ("firmware.xml", "firmware-special.xml")


def make_handler(options):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=options.root, **kwargs)

        def log_message(self, format, *args):
            print("request: " + (format % args), flush=True)

        def do_GET(self):
            path = urllib.parse.urlsplit(self.path).path
            name = os.path.basename(path)

            if options.stall > 0:
                time.sleep(options.stall)
                return

            if options.not_found:
                self.send_error(404, "Not Found")
                return

            if options.redirect and not path.startswith("/moved/"):
                self.send_response(302)
                self.send_header("Location", "/moved" + path)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return

            if path.startswith("/moved/"):
                self.path = path[len("/moved"):]
                name = os.path.basename(self.path)

            if name in CATALOGUES and (options.malformed or options.empty):
                body = b"<firmwares><firmware pid='79'" if options.malformed else b"<firmwares/>"
                self.send_response(200)
                self.send_header("Content-Type", "text/xml")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return

            if options.cut_images and name.endswith(".bin"):
                # Announces the whole image, sends half of it and hangs up.
                with open(os.path.join(options.root, name), "rb") as image:
                    data = image.read()
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[: len(data) // 2])
                self.close_connection = True
                return

            super().do_GET()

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
    parser.add_argument("--redirect", action="store_true", help="redirect every request once (302)")
    parser.add_argument("--cut-images", action="store_true",
                        help="send only half of every image, after announcing its whole length")
    options = parser.parse_args()
    options.root = os.path.abspath(options.root)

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
