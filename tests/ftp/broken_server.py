#!/usr/bin/python3
"""Broken FTP servers for the FTP tests, one per port from BASE on 127.0.0.1, each misbehaving in
one way (the MODES list, in port order). Each answers enough of the protocol for a client to get
to the point where it breaks."""
import socket
import sys
import threading
import time

MODES = ["truncated-greeting", "garbage", "long-reply", "multiline", "broken-continuation",
         "drop-on-passive", "huge-listing", "short-retr", "drop-during-retr"]


def passive(conn, mode):
    data = socket.socket()
    data.bind(("127.0.0.1", 0))
    data.listen(1)
    port = data.getsockname()[1]
    conn.sendall(("229 Entering extended passive mode (|||%d|)\r\n" % port).encode())
    return data


def serve(conn, mode):
    reader = conn.makefile("rb")
    if mode == "truncated-greeting":
        conn.sendall(b"220-welcome\r\n")
        time.sleep(30)
        return
    if mode == "garbage":
        conn.sendall(bytes(range(256)) * 64)
        time.sleep(30)
        return
    if mode == "broken-continuation":
        conn.sendall(b"220-welcome\r\n221 not the end\r\nx\r\n220 ready\r\n")
    else:
        conn.sendall(b"220 ready\r\n")
    listener = None
    while True:
        line = reader.readline()
        if not line:
            return
        command = line.decode("latin-1").strip().split(" ", 1)[0].upper()
        if command == "USER":
            conn.sendall(b"331 password please\r\n")
        elif command == "PASS":
            if mode == "long-reply":
                conn.sendall(b"230 " + b"x" * 200000 + b"\r\n")
            elif mode == "multiline":
                conn.sendall(b"230-first line\r\n second line\r\n230 logged in\r\n")
            else:
                conn.sendall(b"230 logged in\r\n")
        elif command == "PWD":
            conn.sendall(b'257 "/" is the folder\r\n')
        elif command in ("TYPE", "CWD", "NOOP"):
            conn.sendall(b"200 ok\r\n")
        elif command == "SIZE":
            conn.sendall(b"213 2000\r\n")
        elif command in ("EPSV", "PASV"):
            if mode == "drop-on-passive":
                conn.close()
                return
            if command == "PASV":
                conn.sendall(b"500 no\r\n")
                continue
            listener = passive(conn, mode)
        elif command in ("LIST", "RETR") and listener is not None:
            conn.sendall(b"150 here it comes\r\n")
            data, _ = listener.accept()
            if mode == "huge-listing" and command == "LIST":
                line = b"-rw-r--r--   1 owner    group        2000 Jan 01 12:00 name\r\n"
                for _ in range(250):
                    data.sendall(line * 1000)
            elif command == "RETR" and mode == "drop-during-retr":
                data.sendall(b"y" * 500)
                time.sleep(0.2)
                data.close()
                conn.close()
                return
            else:
                data.sendall(b"y" * 500)
            data.close()
            listener.close()
            listener = None
            if command == "RETR" and mode == "short-retr":
                conn.sendall(b"426 connection closed; transfer aborted\r\n")
            else:
                conn.sendall(b"226 done\r\n")
        elif command == "QUIT":
            conn.sendall(b"221 bye\r\n")
            return
        else:
            conn.sendall(b"502 not here\r\n")


def listen(port, mode):
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(8)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=lambda: (serve(conn, mode), conn.close()), daemon=True).start()


def main():
    base = int(sys.argv[1])
    for offset, mode in enumerate(MODES):
        threading.Thread(target=listen, args=(base + offset, mode), daemon=True).start()
    print("listening", flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
