#!/usr/bin/python3
"""Loopback SMTP servers for the sender tests (aiosmtpd).

Reads a JSON list of servers from the file named by its argument, each
  {"host", "port", "mode": "plain"|"starttls"|"implicit", "cert", "key",
   "user", "password", "out"}
starts them all, prints "ready" and runs until stdin closes. Each message
received is written as OUT/NNNN.eml with OUT/NNNN.json beside it (envelope,
whether TLS was on, who logged in). A recipient starting with "nobody@" is
refused with 550; AUTH attempts are recorded in OUT/auth.log.
"""
import asyncio
import json
import os
import ssl
import sys
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword, SMTP


class Handler:
    def __init__(self, out, implicit):
        self.out = out
        self.implicit = implicit
        os.makedirs(out, exist_ok=True)
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("nobody@"):
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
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
        return SMTP(self.handler, hostname="quillbox-test", **kw)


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
        c = TlsController(Handler(spec["out"], spec["mode"] == "implicit"), spec, context)
        c.start()
        controllers.append(c)
    print("ready", flush=True)
    sys.stdin.read()
    for c in controllers:
        c.stop()


if __name__ == "__main__":
    main()
