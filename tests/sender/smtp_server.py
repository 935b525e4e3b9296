#!/usr/bin/python3
"""Loopback SMTP servers for the sender tests (aiosmtpd).

Reads a JSON list of servers from the file named by its argument, each
  {"host", "port", "mode": "plain"|"starttls"|"implicit", "cert", "key",
   "user", "password", "out"}
starts them all, prints "ready" and runs until stdin closes. Each message
received is written as OUT/NNNN.eml with OUT/NNNN.json beside it (envelope,
whether TLS was on, who logged in). AUTH attempts are recorded in
OUT/auth.log. Recipients whose address starts with one of these words get
a server that misbehaves for them:
  nobody@     refused with 550
  greylist    refused with 451 the first time the address is seen
  slowreply   the reply to the data comes after "reply_delay" seconds (3)
  noreply     the message is kept, and no reply to the data comes in time
  slowread    the data is read in small steps with pauses between them
  stall       the data is not read at all
"""
import asyncio
import json
import os
import ssl
import sys
import threading
import time
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword, SMTP


def any_starts(envelope, word):
    return any(a.startswith(word) for a in envelope.rcpt_tos)


class Handler:
    def __init__(self, out, implicit, reply_delay):
        self.out = out
        self.implicit = implicit
        self.reply_delay = reply_delay
        os.makedirs(out, exist_ok=True)
        self.count = 0
        self.seen = set()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("nobody@"):
            return "550 5.1.1 no such user"
        if address.startswith("greylist") and address not in self.seen:
            self.seen.add(address)
            return "451 4.7.1 greylisted, try again later"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        reply = await self.keep(session, envelope)
        if any_starts(envelope, "slowreply"):
            await asyncio.sleep(self.reply_delay)
        if any_starts(envelope, "noreply"):
            await asyncio.sleep(60)
        return reply

    async def keep(self, session, envelope):
        self.count += 1
        base = os.path.join(self.out, "%04d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + ".json", "w") as f:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos,
                       "tls": self.implicit or session.ssl is not None,
                       "login": getattr(session, "quillbox_login", "")}, f)
        return "250 2.0.0 queued as %04d" % self.count


def make_authenticator(spec):
    def authenticate(server, session, envelope, mechanism, auth_data):
        with open(os.path.join(spec["out"], "auth.log"), "a") as log:
            log.write("%s tls=%s\n" % (mechanism, session.ssl is not None))
        ok = (mechanism == "LOGIN" and isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == spec.get("user")
              and auth_data.password.decode() == spec.get("password"))
        if ok:
            session.quillbox_login = auth_data.login.decode()
        return AuthResult(success=ok, handled=False)  # handled=True would send no reply
    return authenticate


class ThrottledSMTP(SMTP):
    """Reads the data of "slowread" recipients in steps, of "stall" ones not at all."""

    in_data = False

    async def smtp_DATA(self, arg):
        self.in_data = True
        try:
            return await super().smtp_DATA(arg)
        finally:
            self.in_data = False

    def data_received(self, data):
        envelope = self.envelope
        mode = None
        if self.in_data and envelope is not None:
            mode = "stall" if any_starts(envelope, "stall") else "slowread" if any_starts(envelope, "slowread") else None
        if mode == "stall":
            self.transport.pause_reading()
            return
        super().data_received(data)
        if mode == "slowread":
            # Each controller has its own loop: holding it holds this server alone.
            time.sleep(0.2)


class TlsController(Controller):
    def __init__(self, handler, spec, context, **kw):
        self.spec = spec
        self.context = context
        super().__init__(handler, hostname=spec["host"], port=spec["port"],
                         ssl_context=context if spec["mode"] == "implicit" else None, **kw)

    def factory(self):
        spec = self.spec
        kw = {}
        if spec["mode"] == "starttls":
            kw["tls_context"] = self.context
        if spec.get("user"):
            kw["authenticator"] = make_authenticator(spec)
            kw["auth_require_tls"] = False  # the client decides; the log says whether TLS was on
        return ThrottledSMTP(self.handler, hostname="quillbox-test", **kw)


def main():
    warnings.simplefilter("ignore", DeprecationWarning)  # aiosmtpd's own login_data
    with open(sys.argv[1]) as f:
        specs = json.load(f)
    controllers = []
    for spec in specs:
        context = None
        if spec["mode"] in ("starttls", "implicit"):
            context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            context.load_cert_chain(spec["cert"], spec["key"])
        c = TlsController(Handler(spec["out"], spec["mode"] == "implicit", spec.get("reply_delay", 3)), spec, context)
        c.start()
        controllers.append(c)
    print("ready", flush=True)
    sys.stdin.read()
    for c in controllers:
        c.stop()


if __name__ == "__main__":
    main()
