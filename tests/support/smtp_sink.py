#!/usr/bin/python3
"""A mail server for the job processor's tests, on a loopback port.

Runs aiosmtpd and keeps every message it takes in a directory: N.eml as it
arrived, and N.json with the envelope and what Python's own mail parser reads
from it (the headers decoded, the text, the attachments saved beside it as
N-1.pdf ..., whether they came as MIME parts or uuencoded in the text).
It can offer STARTTLS with a certificate, want a login, and answer some
recipients with an error, some only the first times they are tried.

  smtp_sink.py --dir DIR [--tls CERT KEY] [--auth USER:PASSWORD]
               [--reject ADDRESS=REPLY] [--defer ADDRESS=COUNT:REPLY] [--discard]

--discard takes each message and keeps nothing (for a benchmark).

Prints "ready PORT" once it listens; stops on SIGTERM.
"""
import argparse
import asyncio
import binascii
import email
import email.policy
import json
import os
import re
import signal
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def uudecode_blocks(text):
    """The files uuencoded in a text: (name, bytes) for each begin ... end."""
    found = []
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        m = re.match(r"^begin [0-7]{3} (.+)$", lines[i])
        if not m:
            i += 1
            continue
        name, data = m.group(1), bytearray()
        i += 1
        while i < len(lines) and lines[i] != "end":
            if lines[i]:
                data += binascii.a2b_uu(lines[i])
            i += 1
        found.append((name, bytes(data)))
        i += 1
    return found


class Sink:
    def __init__(self, directory, reject, defer, discard):
        self.directory = directory
        self.discard = discard
        self.reject = reject
        self.defer = defer
        self.tried = {}
        self.count = 0
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        key = address.lower()
        if key in self.reject:
            return self.reject[key]
        if key in self.defer:
            count, reply = self.defer[key]
            self.tried[key] = self.tried.get(key, 0) + 1
            if self.tried[key] <= count:
                return reply
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.discard:
            return "250 Message accepted for delivery"
        with self.lock:
            self.count += 1
            n = self.count
        raw = envelope.original_content or envelope.content
        base = os.path.join(self.directory, str(n))
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        summary = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": session.ssl is not None,
            "login": session.login_data.decode() if isinstance(session.login_data, bytes) else None,
            "headers": {k: str(v) for k, v in msg.items()},
            "content_type": msg.get_content_type(),
            "text": "",
            "text_charset": None,
            "attachments": [],
        }
        files = []
        for part in msg.walk():
            if part.is_multipart():
                continue
            if part.get_filename():
                files.append((part.get_filename(), part.get_payload(decode=True), "mime"))
            elif part.get_content_type() == "text/plain" and not summary["text"]:
                summary["text"] = part.get_content()
                summary["text_charset"] = part.get_content_charset()
        for name, data in uudecode_blocks(summary["text"]):
            files.append((name, data, "uuencode"))
        for i, (name, data, how) in enumerate(files, 1):
            path = "%s-%d.pdf" % (base, i)
            with open(path, "wb") as f:
                f.write(data)
            summary["attachments"].append({"name": name, "file": path, "size": len(data), "how": how})
        with open(base + ".eml.part", "wb") as f:
            f.write(raw)
        os.rename(base + ".eml.part", base + ".eml")
        # The summary last: a test that sees it sees the whole message.
        with open(base + ".json.part", "w") as f:
            json.dump(summary, f, indent=1)
        os.rename(base + ".json.part", base + ".json")
        return "250 Message accepted for delivery"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    p.add_argument("--auth")
    p.add_argument("--reject", action="append", default=[])
    p.add_argument("--defer", action="append", default=[])
    p.add_argument("--discard", action="store_true")
    a = p.parse_args()

    reject = {}
    for r in a.reject:
        address, reply = r.split("=", 1)
        reject[address.lower()] = reply
    defer = {}
    for d in a.defer:
        address, rest = d.split("=", 1)
        count, reply = rest.split(":", 1)
        defer[address.lower()] = (int(count), reply)

    kwargs = {}
    if a.tls:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(a.tls[0], a.tls[1])
        kwargs["tls_context"] = ctx
    if a.auth:
        user, password = a.auth.split(":", 1)

        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user
                  and auth_data.password.decode() == password)
            # handled=False: the server answers a refusal itself (535).
            return AuthResult(success=ok, handled=False, auth_data=auth_data)

        kwargs["authenticator"] = authenticator
        kwargs["auth_required"] = True
        kwargs["auth_require_tls"] = True

    port = free_port()
    controller = Controller(Sink(a.dir, reject, defer, a.discard), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    print("ready %d" % port, flush=True)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
