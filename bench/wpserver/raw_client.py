#!/usr/bin/env python3
"""The outside anchor of the working-paper server benchmark: the same
exchange as the client's (login, upload with one count per 32768-byte chunk,
END; login, download in 32768-byte requests, END) on plain sockets.

Usage: raw_client.py PORT PASSWORD UPLOAD_FILE DOWNLOAD_NAME OUT_FILE
"""
import socket
import sys

CHUNK = 32768


class Peer:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""

    def line(self, text):
        self.sock.sendall(text.encode("gbk") + b"\r\n")

    def reply(self):
        while b"\n" not in self.buffer:
            data = self.sock.recv(65536)
            if not data:
                raise EOFError()
            self.buffer += data
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line.rstrip(b"\r").decode("gbk")

    def raw(self, count):
        parts = [self.buffer[:count]]
        got = len(parts[0])
        self.buffer = self.buffer[count:]
        while got < count:
            data = self.sock.recv(min(65536, count - got))
            if not data:
                raise EOFError()
            parts.append(data)
            got += len(data)
        return b"".join(parts)


def login(port, password):
    peer = Peer(port)
    peer.line("bench,<Login>,bench,%s" % password)
    if peer.reply() != "":
        raise SystemExit("login refused")
    return peer


def upload(port, password, path):
    with open(path, "rb") as f:
        data = f.read()
    peer = login(port, password)
    peer.line("bench,<SendFileToSvr>,<Begin>,<Bench>,%d|%s" % (len(data), path.rsplit("/", 1)[-1]))
    offset = int(peer.reply())
    while True:
        peer.sock.sendall(data[offset:offset + CHUNK])
        held = int(peer.reply())
        if held == len(data):
            break
        offset = held
    result = peer.reply()
    peer.line("bench,<SendFileToSvr>,END")
    peer.sock.close()
    return result


def download(port, password, name, out):
    peer = login(port, password)
    peer.line("bench,<SendFileToClient>,<Begin>,%s" % name)
    size = int(peer.reply().split("|", 1)[0])
    received = 0
    with open(out, "wb") as f:
        while True:
            peer.line("bench,<SendFileToClient>,%d" % received)
            piece = peer.raw(min(CHUNK, size - received))
            f.write(piece)
            received += len(piece)
            if received >= size:
                break
    peer.line("bench,<SendFileToClient>,END")
    peer.sock.close()
    return received


if __name__ == "__main__":
    port, password, up, name, out = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
    if upload(port, password, up) != "OK":
        raise SystemExit("upload refused")
    download(port, password, name, out)
