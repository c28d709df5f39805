#!/usr/bin/python3
"""A small SMTP server on loopback whose replies the test chooses, for the replies a real
server gives only now and then.

--reply STEP=TEXT replaces the reply to one step: GREETING, EHLO, AUTH, MAIL, RCPT, DATA or
END (the end of the message). --hang-up STEP closes the connection instead of replying to that
step; --close-after STEP replies to that step and then closes the connection; after "354" to
DATA it waits for the message to start and resets the connection with its end unread, as a
server's system does when it closes on data it never read (a plain close there would race the
client's message: whether the client saw the reset or only the close would depend on timing). --first-only makes those replies hold for
the first connection only; later connections get the ordinary ones. --silent-after-data reads
the whole message and then never answers, but still notes the commands that follow. Each
accepted message is written to --maildir as msg-N.eml; each connection adds its commands (verbs
only, as they come) as one line to --maildir/sessions. The port goes into --ready-file when the
server listens.
"""
import argparse
import asyncio
import itertools
import os
import signal
import socket
import struct

ORDINARY = {
    "GREETING": "220 scripted.test ESMTP",
    "EHLO": "250-scripted.test\r\n250-AUTH PLAIN\r\n250 8BITMIME",
    "AUTH": "235 2.7.0 Authentication successful",
    "MAIL": "250 2.1.0 Ok",
    "RCPT": "250 2.1.5 Ok",
    "DATA": "354 End data with <CR><LF>.<CR><LF>",
    "END": "250 2.0.0 Ok: queued",
}


async def main():
    p = argparse.ArgumentParser()
    p.add_argument("--maildir", required=True)
    p.add_argument("--ready-file", required=True)
    p.add_argument("--reply", action="append", default=[], metavar="STEP=TEXT")
    p.add_argument("--first-only", action="store_true")
    p.add_argument("--silent-after-data", action="store_true")
    p.add_argument("--hang-up", metavar="STEP")
    p.add_argument("--close-after", metavar="STEP")
    args = p.parse_args()
    chosen = dict(r.split("=", 1) for r in args.reply)
    connections = itertools.count(1)
    messages = itertools.count(1)

    async def serve(reader, writer):
        number = next(connections)
        replies = dict(ORDINARY)
        if number == 1 or not args.first_only:
            replies.update(chosen)

        def note(text):
            with open(os.path.join(args.maildir, "sessions"), "a") as f:
                f.write(text)

        async def say(step):
            if step == args.hang_up:
                raise ConnectionResetError("hung up on purpose")
            writer.write((replies[step] + "\r\n").encode())
            await writer.drain()
            if step == args.close_after:
                if step == "DATA":
                    await reader.read(1)
                    writer.get_extra_info("socket").setsockopt(
                        socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    writer.transport.abort()
                raise ConnectionResetError("closed after the reply on purpose")
            return replies[step][0] in "23"

        try:
            if not await say("GREETING"):
                return
            while True:
                line = await reader.readline()
                if not line:
                    return
                verb = line.split(b" ")[0].strip().upper().decode("ascii", "replace")
                note(verb + " ")
                if verb in ("EHLO", "HELO"):
                    await say("EHLO")
                elif verb == "AUTH":
                    if "AUTH" in chosen and replies["AUTH"] != ORDINARY["AUTH"]:
                        await say("AUTH")
                        continue
                    if len(line.split()) < 3:  # the credentials follow on a line of their own
                        writer.write(b"334 \r\n")
                        await writer.drain()
                        await reader.readline()
                    await say("AUTH")
                elif verb == "MAIL":
                    await say("MAIL")
                elif verb == "RCPT":
                    await say("RCPT")
                elif verb == "DATA":
                    if not await say("DATA"):
                        continue
                    body = bytearray()
                    while True:
                        chunk = await reader.readline()
                        if not chunk:
                            return
                        if chunk == b".\r\n":
                            break
                        body += chunk
                    if args.silent_after_data:
                        # Never answers again, but notes what the client still says.
                        while line := await reader.readline():
                            verb = line.split(b" ")[0].strip().upper()
                            note(verb.decode("ascii", "replace") + " ")
                        return
                    # Kept before it is acknowledged, as a server commits a message before its
                    # "250": the client may close the connection as soon as it has the reply.
                    if replies["END"][0] in "23" and args.hang_up != "END":
                        path = os.path.join(args.maildir, "msg-%d.eml" % next(messages))
                        with open(path + ".part", "wb") as f:
                            f.write(bytes(body))
                        os.rename(path + ".part", path)
                    await say("END")
                elif verb == "QUIT":
                    writer.write(b"221 2.0.0 Bye\r\n")
                    await writer.drain()
                    return
                else:
                    writer.write(b"250 2.0.0 Ok\r\n")
                    await writer.drain()
        except (ConnectionError, asyncio.CancelledError):
            pass
        finally:
            note("\n")
            writer.close()

    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    with open(args.ready_file + ".tmp", "w") as f:
        f.write(str(port))
    os.rename(args.ready_file + ".tmp", args.ready_file)
    stop = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
    await stop.wait()
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
