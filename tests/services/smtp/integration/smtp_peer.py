#!/usr/bin/python3
"""SMTP peer of the mail client tests: aiosmtpd on 127.0.0.1 with implicit TLS or STARTTLS and four logins.

Prints "PORT <n>" once listening and runs until its standard input closes. Each login attempt is appended to
<out>/auth.txt as "<mechanism> ok|bad". Each message is parsed with Python's email package into <out>/report.txt
(tab-separated lines), <out>/body.txt and <out>/att-<file name> for every attachment.
"""
import argparse
import asyncio
import email
import email.policy
import hashlib
import hmac
import logging
import os
import re
import secrets
import ssl
import sys
import threading
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, MISSING


def main():
    # aiosmtpd's advice on TLS-less AUTH and the tracebacks of refused handshakes are expected here.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    logging.getLogger("asyncio").setLevel(logging.CRITICAL)
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["smtps", "starttls"], required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--exclude", action="append", default=[])
    args = parser.parse_args()
    user, password = args.user.encode(), args.password.encode()

    def record_auth(mechanism, ok):
        with open(os.path.join(args.out, "auth.txt"), "a") as f:
            f.write(f"{mechanism} {'ok' if ok else 'bad'}\n")

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = auth_data.login == user and auth_data.password == password
        record_auth(mechanism, ok)
        return AuthResult(success=ok, handled=False)

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            msg = email.message_from_bytes(envelope.original_content, policy=email.policy.compat32)
            lines = [f"mail_from\t{envelope.mail_from}"]
            lines += [f"rcpt\t{r}" for r in envelope.rcpt_tos]
            lines += [f"header\t{k}\t{v}" for k, v in msg.items()]
            body = None
            for part in msg.walk():
                if part.is_multipart():
                    continue
                name = part.get_filename()
                payload = part.get_payload(decode=True) or b""
                lines.append(f"part\t{part.get_content_type()}\t{name or ''}\t{len(payload)}")
                if name:
                    with open(os.path.join(args.out, "att-" + name), "wb") as f:
                        f.write(payload)
                elif body is None:
                    body = payload
            with open(os.path.join(args.out, "body.txt"), "wb") as f:
                f.write(body or b"")
            with open(os.path.join(args.out, "report.txt"), "w") as f:
                f.write("\n".join(lines) + "\n")
            return "250 Message accepted"

        async def auth_CRAM__MD5(self, server, words):
            challenge = f"<{secrets.token_hex(8)}@fake.test>".encode()
            answer = await server.challenge_auth(challenge)
            if answer is MISSING:
                return AuthResult(success=False)
            login, _, digest = answer.partition(b" ")
            expected = hmac.new(password, challenge, hashlib.md5).hexdigest().encode()
            ok = login == user and hmac.compare_digest(digest, expected)
            record_auth("CRAM-MD5", ok)
            return AuthResult(success=ok, handled=False)

        async def auth_DIGEST__MD5(self, server, words):
            nonce = secrets.token_hex(12)
            realm = "fake.test"
            answer = await server.challenge_auth(
                f'realm="{realm}",nonce="{nonce}",qop="auth",charset=utf-8,algorithm=md5-sess')
            if answer is MISSING:
                return AuthResult(success=False)
            fields = {m.group(1): m.group(3) if m.group(3) is not None else m.group(4)
                      for m in re.finditer(r'([\w-]+)=("([^"]*)"|([^,]*))', answer.decode())}
            uri = fields.get("digest-uri", "")
            cnonce, nc, qop = fields.get("cnonce", ""), fields.get("nc", ""), fields.get("qop", "")
            secret = hashlib.md5(f"{args.user}:{realm}:{args.password}".encode()).digest()
            ha1 = hashlib.md5(secret + f":{nonce}:{cnonce}".encode()).hexdigest()

            def response(a2):
                ha2 = hashlib.md5(a2.encode()).hexdigest()
                return hashlib.md5(f"{ha1}:{nonce}:{nc}:{cnonce}:{qop}:{ha2}".encode()).hexdigest()

            ok = (fields.get("username") == args.user and fields.get("nonce") == nonce
                  and uri == f"smtp/{server.session.peer[0]}" and nc == "00000001" and qop == "auth"
                  and fields.get("response") == response("AUTHENTICATE:" + uri))
            record_auth("DIGEST-MD5", ok)
            if not ok:
                return AuthResult(success=False, handled=False)
            final = await server.challenge_auth("rspauth=" + response(":" + uri))
            return AuthResult(success=final is not MISSING)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    loop = asyncio.new_event_loop()

    def factory():
        return SMTP(Handler(), hostname="fake.test", loop=loop, authenticator=authenticator,
                    auth_required=True, auth_require_tls=False, auth_exclude_mechanism=args.exclude,
                    tls_context=context if args.mode == "starttls" else None,
                    require_starttls=args.mode == "starttls")

    server = loop.run_until_complete(loop.create_server(
        factory, "127.0.0.1", 0, ssl=context if args.mode == "smtps" else None))
    print(f"PORT {server.sockets[0].getsockname()[1]}", flush=True)
    thread = threading.Thread(target=loop.run_forever, daemon=True)
    thread.start()
    sys.stdin.read()  # the test closes our input to stop us
    loop.call_soon_threadsafe(loop.stop)
    thread.join(timeout=10)


if __name__ == "__main__":
    main()
