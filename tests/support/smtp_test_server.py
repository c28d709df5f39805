#!/usr/bin/python3
"""SMTP server for the mail tests, on loopback (or the address given).

Each message it accepts goes into its own folder under --maildir:
  envelope_from, envelope_rcpt (one recipient per line), message.eml (the raw message),
  subject, from_name, from_addr, to, cc (decoded, one address per line), header_names (one per
  line) and body (the decoded body bytes). Every login attempt adds a line "MECHANISM ok|refused"
  to --maildir/auth_attempts.
When listening, it writes its port number into --ready-file (written to a temporary name and
renamed, so the file appears complete). --silent accepts connections and never says a word.
"""
import argparse
import asyncio
import email
import email.policy
import itertools
import os
import signal
import ssl

from aiosmtpd.smtp import SMTP, AuthResult


def write(folder, name, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(folder, name), mode, **({} if mode == "wb" else {"encoding": "utf-8", "newline": ""})) as f:
        f.write(data)


class Store:
    def __init__(self, maildir):
        self.maildir = maildir
        self.numbers = itertools.count(1)

    async def handle_DATA(self, server, session, envelope):
        folder = os.path.join(self.maildir, "msg-%04d" % next(self.numbers))
        tmp = folder + ".part"
        os.makedirs(tmp)
        raw = envelope.original_content or envelope.content
        write(tmp, "message.eml", raw)
        write(tmp, "envelope_from", envelope.mail_from or "")
        write(tmp, "envelope_rcpt", "\n".join(envelope.rcpt_tos))
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        write(tmp, "subject", str(msg["Subject"] or ""))
        sender = msg["From"].addresses[0] if msg["From"] else None
        write(tmp, "from_name", sender.display_name if sender else "")
        write(tmp, "from_addr", sender.addr_spec if sender else "")
        for field in ("To", "Cc"):
            header = msg[field]
            write(tmp, field.lower(), "\n".join(a.addr_spec for a in header.addresses) if header else "")
        write(tmp, "header_names", "\n".join(msg.keys()))
        write(tmp, "body", msg.get_payload(decode=True) or b"")
        os.rename(tmp, folder)
        return "250 Message accepted"


def make_authenticator(user, password, maildir):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = auth_data.login == user.encode() and auth_data.password == password.encode()
        with open(os.path.join(maildir, "auth_attempts"), "a") as f:
            f.write("%s %s\n" % (mechanism, "ok" if ok else "refused"))
        # handled=False: a refused login gets its 535 reply instead of silence.
        return AuthResult(success=ok, handled=False)
    return authenticate


def tls_context(cert, key):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    return ctx


async def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0, help="0: any free port")
    p.add_argument("--maildir", required=True)
    p.add_argument("--ready-file", required=True)
    p.add_argument("--auth", help="USER:PASSWORD; login is then required")
    p.add_argument("--mechanisms", default="PLAIN,LOGIN", help="AUTH mechanisms to offer")
    p.add_argument("--starttls", nargs=2, metavar=("CERT", "KEY"))
    p.add_argument("--implicit-tls", nargs=2, metavar=("CERT", "KEY"))
    p.add_argument("--silent", action="store_true")
    args = p.parse_args()

    loop = asyncio.get_running_loop()
    if args.silent:
        held = []

        def factory():
            class Mute(asyncio.Protocol):
                def connection_made(self, transport):
                    held.append(transport)
            return Mute()
        server = await loop.create_server(factory, args.host, args.port)
    else:
        store = Store(args.maildir)
        options = {"hostname": "test.local", "auth_require_tls": bool(args.starttls)}
        if args.auth:
            user, password = args.auth.split(":", 1)
            offered = set(args.mechanisms.split(","))
            options.update(auth_required=True, authenticator=make_authenticator(user, password, args.maildir),
                           auth_exclude_mechanism=[m for m in ("PLAIN", "LOGIN") if m not in offered])
        if args.starttls:
            options.update(tls_context=tls_context(*args.starttls), require_starttls=True)
        server_ssl = tls_context(*args.implicit_tls) if args.implicit_tls else None
        server = await loop.create_server(lambda: SMTP(store, **options), args.host, args.port, ssl=server_ssl)

    port = server.sockets[0].getsockname()[1]
    with open(args.ready_file + ".tmp", "w") as f:
        f.write(str(port))
    os.rename(args.ready_file + ".tmp", args.ready_file)

    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    await stop.wait()
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
