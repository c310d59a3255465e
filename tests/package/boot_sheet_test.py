#!/usr/bin/env python3
"""Checks the boot disk's text sheet as the build made it: an 8.3 name, CRLF
line ends, printable ASCII in lines that an 80-column DOS screen shows
without wrapping, the messages of its remedy part exactly those of the
README's remedy table (in the same order), and every text it quotes one the
utility prints.
  boot_sheet_test.py SHEET SOURCE_DIR"""
import glob
import os
import re
import sys

failures = []


def fail(message):
    failures.append(message)


def remedy_table(readme):
    """The messages of the README's "A remedy for each message" table."""
    lines = open(readme, encoding="utf-8").read().split("\n")
    at = lines.index("### A remedy for each message")
    rows = []
    for line in lines[at + 1:]:
        if line.startswith("#"):
            break
        if line.startswith("| ") and not line.startswith("| message |"):
            rows.append(line[2:line.index(" |", 2)])
    return rows


def message_table(readme):
    """The messages of the README's table of refusals and failures in
    "Running the utility"."""
    text = open(readme, encoding="utf-8").read()
    table = text[text.index("| message | cause |"):]
    table = table[:table.index("\n\n")]
    return [line[2:line.index(" |", 2)] for line in table.split("\n")[2:]]


def utility_strings(source):
    """The string literals of the utility's own code (app/)."""
    strings = []
    for path in sorted(glob.glob(os.path.join(source, "app", "*.cpp")) + glob.glob(os.path.join(source, "app", "*.h"))):
        strings += re.findall(r'"((?:[^"\\\n]|\\.)*)"', open(path, encoding="utf-8").read())
    return strings


def main():
    sheet_path, source = sys.argv[1], sys.argv[2]
    name = os.path.basename(sheet_path)
    if not re.fullmatch(r"[A-Z0-9_]{1,8}\.[A-Z0-9_]{1,3}", name):
        fail("%s is no DOS 8.3 name in upper case" % name)
    data = open(sheet_path, "rb").read()
    if not data.endswith(b"\r\n"):
        fail("the sheet does not end with CR LF")
    if re.search(rb"[^\r]\n|\r[^\n]|^\n", data) or data.endswith(b"\r"):
        fail("a line end that is not CR LF")
    lines = data.split(b"\r\n")[:-1]
    for number, line in enumerate(lines, 1):
        if re.search(rb"[^ -~]", line):
            fail("line %d: a byte outside printable ASCII: %r" % (number, line))
        # TYPE on an 80-column screen wraps a line of 80 and then adds an
        # empty line for its CR LF.
        if len(line) > 79:
            fail("line %d: %d columns, at most 79" % (number, len(line)))
    text = [line.decode("ascii", "replace") for line in lines]

    # The remedy part: each message on a line of its own at the margin, its
    # remedy indented below it.
    heading = "WHAT A MESSAGE MEANS"
    messages = []
    if heading not in text:
        fail("the sheet has no part headed %s" % heading)
    else:
        part = text[text.index(heading) + 1:]
        messages = [line for line, below in zip(part, part[1:])
                    if line and not line.startswith(" ") and below.startswith("    ")]
    readme = os.path.join(source, "README.md")
    remedies = remedy_table(readme)
    if messages != remedies:
        fail("the sheet's messages are not the README's remedy table:\n  sheet:  %s\n  README: %s"
             % (messages, remedies))
    if sorted(remedies) != sorted(message_table(readme)):
        fail("the README's remedy table and its table of messages list other messages:\n  remedies: %s\n"
             "  messages: %s" % (remedies, message_table(readme)))

    # Every message, and every text the sheet quotes (line breaks taken as
    # blanks), is printed by the utility as it stands.
    strings = utility_strings(source)
    quoted = re.findall(r'"([^"]*)"', re.sub(r"\s+", " ", "\n".join(text)))
    for said in messages + quoted:
        if not any(said in s for s in strings):
            fail('"%s" is no text of the utility (app/)' % said)

    for f in failures:
        print("boot sheet: " + f, file=sys.stderr)
    if failures:
        return 1
    print("boot sheet: %s, %d lines, %d messages, %d quoted texts of the utility"
          % (name, len(lines), len(messages), len(quoted)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
