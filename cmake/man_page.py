#!/usr/bin/env python3
"""Makes a tool's man page (section 1): help2man reads the tool's --help and
--version, and the tool's README section (between "<!-- man: NAME -->" and
the next "<!-- " line), converted by go-md2man, is the description. So the
page says what --help and the README say, and nothing typed apart.

The page reads at 80 columns: the README's tables become tagged paragraphs,
code lines too long for the page are broken, and where the README section
says a thing (the description, the exit status) the --help's shorter form
of it is left out. A FILES section names the installed paths."""
import argparse
import glob
import gzip
import os
import re
import subprocess
import sys
import tempfile

# Columns a code block's line may take: 80 less the page's indent and the
# code block's own.
CODE_WIDTH = 80 - 7 - 7


def all_tools(source):
    """The tools that call tovrin_tool() in tools/*/CMakeLists.txt, each as
    (name, summary)."""
    tools = []
    for path in sorted(glob.glob(os.path.join(source, "tools", "*", "CMakeLists.txt"))):
        tools += re.findall(r'^tovrin_tool\((\S+)\s+"([^"]*)"', open(path, encoding="utf-8").read(), re.M)
    return tools


# The README's examples written by scripts/readme_examples.sh lie between
# "<!-- example: NAME -->" and "<!-- example: end -->".
EXAMPLE_MARK = "<!-- example: "


def readme_section(readme, name):
    lines = open(readme, encoding="utf-8").read().split("\n")
    marker = "<!-- man: %s -->" % name
    if marker not in lines:
        return []
    body = []
    for line in lines[lines.index(marker) + 1:]:
        # The marks around a generated example are no part's end.
        if line.startswith(EXAMPLE_MARK):
            continue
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


def group_intro(readme, name):
    """The opening text of the README part ("<!-- section: ... -->") that holds
    the tool's section, when that part is more than the tool's own: what the
    part says of all the tools in it, under a heading of its own."""
    lines = open(readme, encoding="utf-8").read().split("\n")
    marker = "<!-- man: %s -->" % name
    if marker not in lines:
        return []
    at = lines.index(marker)
    start = next((i for i in range(at, -1, -1) if lines[i].startswith("<!-- section: ")), None)
    if start is None or start + 1 >= at:
        return []
    body = lines[start + 1:next(i for i in range(start + 1, at + 1) if lines[i].startswith("<!-- "))]
    heading = next((l for l in body if l.startswith("#")), None)
    text = [l for l in body if not l.startswith("#")]
    if heading is None or not any(l.strip() for l in text):
        return []
    return ["", "### " + heading.lstrip("# ")] + text


def blocks(lines):
    """The section as (kind, lines) pieces: "code" for a fenced block (its
    fences included), "text" for the rest."""
    pieces = []
    i = 0
    while i < len(lines):
        if lines[i].startswith("```"):
            end = next((j for j in range(i + 1, len(lines)) if lines[j].startswith("```")), len(lines) - 1)
            pieces.append(("code", lines[i:end + 1]))
            i = end + 1
        else:
            end = next((j for j in range(i, len(lines)) if lines[j].startswith("```")), len(lines))
            pieces.append(("text", lines[i:end]))
            i = end
    return pieces


LIST_ITEM = re.compile(r"^\s*([-*]|\d+\.) ")


def lists_apart(lines):
    """A blank line ahead of a list that follows its paragraph's last line,
    which go-md2man would otherwise run into the paragraph."""
    out = []
    in_list = False
    for line in lines:
        if LIST_ITEM.match(line):
            if out and out[-1].strip() and not in_list:
                out.append("")
            in_list = True
        elif line.strip() and not line.startswith(" ") and (not out or not out[-1].strip()):
            in_list = False
        out.append(line)
    return out


def table_cells(row):
    """The cells of a table row; a | inside `code` is no separator."""
    cells, cell, code = [], "", False
    for c in row.strip().strip("|"):
        if c == "`":
            code = not code
        if c == "|" and not code:
            cells.append(cell.strip())
            cell = ""
        else:
            cell += c
    cells.append(cell.strip())
    return cells


def tables_as_tags(lines):
    """Each table a list of tagged paragraphs: the first cell the tag, the
    second its text, any further cell added under its column's name. A table
    of long cells is no table at 80 columns."""
    out = []
    i = 0
    while i < len(lines):
        if (lines[i].startswith("|") and i + 1 < len(lines)
                and re.match(r"^\|[-:| ]+\|\s*$", lines[i + 1])):
            header = table_cells(lines[i])
            i += 2
            if out and out[-1].strip():
                out.append("")
            while i < len(lines) and lines[i].startswith("|"):
                cells = table_cells(lines[i])
                text = cells[1] if len(cells) > 1 else ""
                for name, cell in zip(header[2:], cells[2:]):
                    if cell:
                        text += "; %s: %s" % (name, cell)
                out += [cells[0], ": " + text, ""]
                i += 1
            # Ends the list: go-md2man would take a code block after it
            # into the last tag's text.
            out += ["<!-- -->", ""]
        else:
            out.append(lines[i])
            i += 1
    return out


def break_line(line, width, shell):
    """A code line cut at blanks into lines of at most `width` columns where it
    can be (never inside quotes); a shell line goes on after a backslash. A
    line of another kind that has no such blank (a long quoted digest) is cut
    at the width."""
    indent = re.match(r"\s*", line).group(0)
    more = indent + ("    " if shell else "  ")
    out = []
    while len(line) > width:
        room = width - (2 if shell else 0)
        quoted, cut = False, -1
        for at, c in enumerate(line[:room + 1]):
            if c == '"':
                quoted = not quoted
            elif c == " " and not quoted and line[:at].strip():
                cut = at
        if cut <= len(more):
            if shell or len(more) >= width:
                break
            cut = width
        out.append(line[:cut].rstrip() + (" \\" if shell else ""))
        line = more + line[cut:].lstrip()
    return out + [line]


COMMENT = re.compile(r"^(\s*)(\S.*?)\s{2,}(# .*)$")


def fit_code(block):
    """A fenced block whose lines fit the page: when a line is too long, every
    trailing comment of the block goes on a line of its own above its
    command, and lines still too long are broken."""
    fence, body, close = block[0], block[1:-1], block[-1:]
    if all(len(l) <= CODE_WIDTH for l in body):
        return block
    shell = fence.strip("`").strip() in ("sh", "bash", "shell")
    moved = []
    for line in body:
        m = COMMENT.match(line)
        if m:
            moved += [m.group(1) + m.group(3), m.group(1) + m.group(2)]
        else:
            moved.append(line)
    fitted = []
    for line in moved:
        fitted += break_line(line, CODE_WIDTH, shell)
    return [fence] + fitted + close


def exit_status_paragraph(lines):
    """Takes the section's paragraph that opens with "Exit status" out of the
    lines; returns it without those words, or [] when there is none."""
    for i, line in enumerate(lines):
        if line.startswith("Exit status") and (i == 0 or not lines[i - 1].strip()):
            end = next((j for j in range(i, len(lines)) if not lines[j].strip()), len(lines))
            paragraph = lines[i:end]
            del lines[i:end]
            first = re.sub(r"^Exit status[:,]?\s*", "", paragraph[0])
            paragraph[0] = first[:1].upper() + first[1:]
            return paragraph
    return []


def for_the_page(section):
    """The README section as markdown that go-md2man turns into a page that
    reads at 80 columns, and its exit status paragraph apart."""
    lines = []
    for kind, piece in blocks(section):
        lines += fit_code(piece) if kind == "code" else tables_as_tags(lists_apart(piece))
    status = exit_status_paragraph(lines)
    return lines, status


def to_roff(markdown):
    roff = subprocess.run(["go-md2man"], input="\n".join(markdown) + "\n", capture_output=True,
                          text=True, check=True).stdout
    return "\n".join(l for l in roff.split("\n") if l != ".nh" and not l.startswith(".TH"))


def tagged(entries):
    """Tagged paragraphs whose plain hyphens are minus signs: no line breaks
    in a file or option name."""
    minus = lambda t: re.sub(r"(?<!\\)-", r"\\-", t)
    return "".join(".TP\n%s\n%s\n" % (minus(tag), minus(text)) for tag, text in entries)


def files_section(a):
    """The installed files, as the install rules (cmake/TovrinInstall.cmake
    and the tools' own) place them under the package's prefix."""
    share = a.prefix + "/share"
    boards = sorted(os.path.basename(p) for p in glob.glob(os.path.join(a.source, "boards", "*.toml")))
    entries = [(r"\fB%s/bin/%s\fR" % (a.prefix, t), summary) for t, summary in all_tools(a.source)]
    entries.append((r"\fB%s/%s/tovrin/tovrin-vm-cpu.so\fR" % (a.prefix, a.libdir),
                    r"the emulated 386 that \fBtovrin-vm --cpu\fR loads"))
    if a.dos_program:
        entries.append((r"\fB%s/tovrin/TOVRIN.EXE\fR" % share,
                        r"the DOS program, the PROGRAM that \fBtovrin-pack\fR packs with a flash image"))
    entries.append((r"\fB%s/tovrin/TOVRIN.TXT\fR" % share,
                    r"the boot disk's text sheet (the technician's steps, what each message means), "
                    r"which \fBtovrin-pack --sheet\fR writes beside a packed file"))
    if boards:
        names = ", ".join(b + (" (the built-in board)" if b == "default.toml" else "") for b in boards)
        entries.append((r"\fB%s/tovrin/*.toml\fR" % share, r"the board profiles for \fB--board\fR: " + names))
    entries += [(r"\fB%s/man/man1/\fR" % share, "this page and those of the other tools"),
                (r"\fB%s/doc/tovrin/README.md\fR" % share, "the utility, the virtual board and every tool"),
                (r"\fB%s/doc/tovrin/copyright\fR" % share, "the copyright and licences")]
    return "[FILES]\n" + tagged(entries)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tool", required=True)
    p.add_argument("--name", required=True)
    p.add_argument("--summary", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--output", required=True)
    p.add_argument("--prefix", default="/usr")
    p.add_argument("--libdir", default="lib")
    p.add_argument("--dos-program", action="store_true", help="TOVRIN.EXE is installed")
    a = p.parse_args()

    status = []
    with tempfile.TemporaryDirectory() as tmp:
        include = os.path.join(tmp, "include.h2m")
        with open(include, "w", encoding="utf-8") as f:
            readme = os.path.join(a.source, "README.md")
            section = readme_section(readme, a.name)
            if section:
                section += group_intro(readme, a.name)
                markdown, status = for_the_page(section)
                # The README section replaces the --help's summary of it.
                f.write("[=DESCRIPTION]\n" + to_roff(markdown) + "\n")
            f.write(files_section(a))
            f.write("[COPYRIGHT]\nCopyright 2026 The Tovrin developers. Licensed under the Apache License, "
                    "Version 2.0; see \\fB%s/share/doc/tovrin/copyright\\fR.\n" % a.prefix)
            others = [t for t, _ in all_tools(a.source) if t != a.name]
            f.write("[SEE ALSO]\n" + ",\n".join(r"\fB%s\fR(1)" % t for t in others) + "\n")
        page = subprocess.run(["help2man", "--no-info", "--section=1", "--name=" + a.summary,
                               "--include=" + include, a.tool], capture_output=True, text=True)
        if page.returncode != 0:
            sys.stderr.write(page.stderr)
            return 1
    # The help's closing "Exit status:" block is the page's own section; the
    # README's paragraph on it, where there is one, says it in full instead.
    text = page.stdout
    head, found, rest = text.partition('.SS "Exit status:"\n')
    if found:
        body, mark, tail = rest.partition("\n.SH ")
        if status:
            body = to_roff(status).strip("\n")
        text = head + '.SH "EXIT STATUS"\n' + body + mark + tail
    # No word is hyphenated, as the names of fields and options are searched
    # for and copied as they stand; lines are left-aligned, since without
    # hyphens a justified line of long names is mostly blanks.
    text = re.sub(r"^(\.TH .*\n)", r"\1.nh\n.ad l\n", text, count=1, flags=re.M)
    # Compressed as Debian ships man pages, without a time stamp.
    with open(a.output, "wb") as out:
        with gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=0, compresslevel=9) as z:
            z.write(text.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
