#!/usr/bin/python3
"""The FTP server of the FTP tests: pyftpdlib with one user ("qm", password "secret") whose
read-write root is ROOT, listening on HOST:PORT. Files whose names start with "slow-" are sent
512 bytes every 20 ms; files whose names start with "stall-" send their first 1024 bytes and then
nothing more for a minute (the data connection stays open)."""
import argparse
import os
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import ThreadedFTPServer


class PacedFile:
    """A file read in small pieces with pauses; without fileno, so no sendfile bypasses it."""

    def __init__(self, real, stall):
        self._real = real
        self._stall = stall
        self._sent = 0

    def read(self, size=-1):
        if self._stall and self._sent >= 1024:
            time.sleep(60)
            return b""
        if not self._stall:
            time.sleep(0.02)
        piece = self._real.read(min(512 if size < 0 else size, 512))
        self._sent += len(piece)
        return piece

    def __getattr__(self, name):
        if name == "fileno":
            raise AttributeError(name)
        return getattr(self._real, name)


class PacedFS(AbstractedFS):
    def open(self, filename, mode):
        real = super().open(filename, mode)
        base = os.path.basename(filename)
        if "r" in mode and (base.startswith("slow-") or base.startswith("stall-")):
            return PacedFile(real, base.startswith("stall-"))
        return real


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=21)
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    authorizer = DummyAuthorizer()
    authorizer.add_user("qm", "secret", args.root, perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.abstracted_fs = PacedFS
    handler.banner = "quillmoor test server ready"
    server = ThreadedFTPServer((args.host, args.port), handler)
    print("listening", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
