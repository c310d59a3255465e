#!/usr/bin/env python3
"""Makes a tool's man page (section 1): help2man reads the tool's --help and
--version, and the tool's README section (between "<!-- man: NAME -->" and
the next "<!-- " line), converted by go-md2man, follows the description. So
the page says what --help and the README say, and nothing typed apart."""
import argparse
import glob
import gzip
import os
import re
import subprocess
import sys
import tempfile


def all_tools(source):
    """The tools that call tovrin_tool() in tools/*/CMakeLists.txt."""
    names = []
    for path in sorted(glob.glob(os.path.join(source, "tools", "*", "CMakeLists.txt"))):
        names += re.findall(r"^tovrin_tool\((\S+)", open(path, encoding="utf-8").read(), re.M)
    return names


def readme_section(readme, name):
    lines = open(readme, encoding="utf-8").read().split("\n")
    marker = "<!-- man: %s -->" % name
    if marker not in lines:
        return []
    body = []
    for line in lines[lines.index(marker) + 1:]:
        if line.startswith("<!-- "):
            break
        body.append(line)
    # The section's own heading and the usage block right below it: the page
    # has its NAME and SYNOPSIS from the tool itself.
    while body and not body[0].strip():
        body.pop(0)
    if body and body[0].startswith("#"):
        body.pop(0)
    while body and not body[0].strip():
        body.pop(0)
    if body and body[0].startswith("```"):
        end = next((i for i in range(1, len(body)) if body[i].startswith("```")), None)
        if end is not None:
            body = body[end + 1:]
    # Sub-headings become the page's sub-sections.
    levels = [len(m.group(1)) for m in (re.match(r"(#+) ", l) for l in body) if m]
    shift = 3 - min(levels) if levels else 0
    return [re.sub(r"^(#+) ", lambda m: "#" * (len(m.group(1)) + shift) + " ", l) for l in body]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tool", required=True)
    p.add_argument("--name", required=True)
    p.add_argument("--summary", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--output", required=True)
    a = p.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        include = os.path.join(tmp, "include.h2m")
        with open(include, "w", encoding="utf-8") as f:
            section = readme_section(os.path.join(a.source, "README.md"), a.name)
            if section:
                roff = subprocess.run(["go-md2man"], input="\n".join(section) + "\n", capture_output=True,
                                      text=True, check=True).stdout
                roff = "\n".join(l for l in roff.split("\n") if l != ".nh" and not l.startswith(".TH"))
                f.write("[>DESCRIPTION]\n" + roff + "\n")
            others = [t for t in all_tools(a.source) if t != a.name]
            f.write("[SEE ALSO]\n" + ",\n".join(r"\fB%s\fR(1)" % t for t in others) + "\n")
        page = subprocess.run(["help2man", "--no-info", "--section=1", "--name=" + a.summary,
                               "--include=" + include, a.tool], capture_output=True, text=True)
        if page.returncode != 0:
            sys.stderr.write(page.stderr)
            return 1
    # The help's closing "Exit status:" block is the page's own section.
    text = page.stdout.replace('.SS "Exit status:"', '.SH "EXIT STATUS"')
    # Compressed as Debian ships man pages, without a time stamp.
    with open(a.output, "wb") as out:
        with gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=0, compresslevel=9) as z:
            z.write(text.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
