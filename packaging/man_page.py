#!/usr/bin/env python3
"""Writes a gzip-compressed manual page from a program's own --help text, so that the page and
the program cannot tell different stories.

    man_page.py OUTPUT NAME SUMMARY VERSION PROGRAM [--subcommands]

With --subcommands the program's overview lists its commands ("Commands:" followed by indented
"name  summary" lines) and each command's text comes from `PROGRAM help COMMAND`.
"""
import gzip
import re
import subprocess
import sys


def run(program, *args):
    env = {"LANG": "C.UTF-8", "PATH": "/usr/bin:/bin"}
    return subprocess.run([program, *args], check=True, capture_output=True, env=env,
                          encoding="utf-8").stdout


def escape(line):
    line = line.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + line if line.startswith((".", "'")) else line


def body(text):
    """Help text as roff: paragraphs are filled, indented lines are kept as they are."""
    out, verbatim = [], False
    for line in text.rstrip("\n").split("\n"):
        if not line.strip():
            if verbatim:
                out.append(".fi")
                verbatim = False
            out.append(".PP")
            continue
        indented = line.startswith(" ")
        if indented and not verbatim:
            out.append(".nf")
            verbatim = True
        elif not indented and verbatim:
            out.append(".fi")
            verbatim = False
        out.append(escape(line))
    if verbatim:
        out.append(".fi")
    return out


def commands(overview):
    listed = overview.split("\nCommands:\n", 1)[1].split("\n\n", 1)[0]
    return [m.group(1) for m in re.finditer(r"^  (\S+)\s", listed, re.M)]


def main():
    output, name, summary, version, program = sys.argv[1:6]
    subcommands = "--subcommands" in sys.argv[6:]
    overview = run(program, "--help")
    usage, _, rest = overview.partition("\n\n")
    lines = [
        f'.TH {name.upper()} 1 "" "Zentrova {version}" "User Commands"',
        ".SH NAME",
        f"{escape(name)} \\- {escape(summary)}",
        ".SH SYNOPSIS",
        ".nf",
        *[escape(l.replace("usage: ", "", 1).strip()) for l in usage.split("\n")],
        ".fi",
        ".SH DESCRIPTION",
        *body(rest),
    ]
    if subcommands:
        lines.append(".SH COMMANDS")
        for command in commands(overview):
            text = run(program, "help", command)
            synopsis, _, details = text.partition("\n\n")
            lines += [f'.SS "{escape(synopsis.replace("usage: " + name + " ", "", 1).strip())}"',
                      *body(details)]
    lines += [".SH SEE ALSO", "zentrova(1), zentrova\\-cli(1), /usr/share/doc/zentrova/README.md,",
              "/usr/share/doc/zentrova/docs/guide/index.html (the user guide in Japanese)"]
    # No name and no time in the gzip header: the same page gives the same bytes.
    with open(output, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw,
                                                   compresslevel=9, mtime=0) as f:
        f.write(("\n".join(lines) + "\n").encode())


main()
