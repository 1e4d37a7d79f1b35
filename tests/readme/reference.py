#!/usr/bin/env python3
"""The per-gateway reference of doc/reference.md, made from the help texts.

Each plug-in's help text mex/<room>/<Gateway>.m is the one source of its
reference: the first comment block is what `help <Gateway>` shows, and a
later block that starts with the line "% Reference ..." holds the details
(Markdown, each line behind "% ").  This script writes both, for every
plug-in of catalogue.tsv in its order, between the two marker lines of
doc/reference.md; the rest of that file is written by hand.

Usage:
  reference.py            prints the generated part
  reference.py --update   rewrites it in doc/reference.md
  reference.py --check    exits 1 when doc/reference.md differs from the help texts
"""
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DOC = os.path.join(ROOT, "doc", "reference.md")
BEGIN = "<!-- made from the help texts mex/<room>/<Gateway>.m by tests/readme/reference.py; edit them there -->"
END = "<!-- end of the reference made from the help texts -->"
DETAILS = re.compile(r"^% Reference\b")


def plugins():
    """(name, room, family) of every plug-in of catalogue.tsv, in its order."""
    found, header = [], None
    with open(os.path.join(ROOT, "catalogue.tsv"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if header is None:
                header = fields
                continue
            row = dict(zip(header, fields))
            if row["kind"] == "plugin":
                found.append((row["name"], row["room"], row["family"]))
    return found


def uncomment(line):
    """A comment line without its '%' and the one blank after it."""
    text = line[1:]
    return text[1:] if text.startswith(" ") else text


def help_parts(path):
    """(help text as `help` shows it, details in Markdown) of one help file."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    summary = []
    for line in lines:
        if not line.startswith("%") or line.startswith("%!"):
            break
        summary.append(uncomment(line))
    details, inside = [], False
    for line in lines:
        if DETAILS.match(line):
            inside = True
            continue
        if inside:
            if not line.startswith("%") or line.startswith("%!"):
                break
            details.append(uncomment(line))
    while details and not details[0].strip():
        details.pop(0)
    while details and not details[-1].strip():
        details.pop()
    return summary, details


def generated():
    out = [BEGIN, ""]
    rows = plugins()
    # By family, in the order the families first appear in the catalogue.
    families = []
    for _, _, fam in rows:
        if fam not in families:
            families.append(fam)
    rows = sorted(rows, key=lambda r: families.index(r[2]))
    family = None
    for name, room, fam in rows:
        if fam != family:
            family = fam
            out += ["## %s" % fam, ""]
        source = "mex/%s/%s.m" % (room, name)
        path = os.path.join(ROOT, source)
        if not os.path.isfile(path):
            sys.exit("reference.py: %s is missing" % source)
        summary, details = help_parts(path)
        out += ["### %s" % name, "", "`help %s` (from `%s`):" % (name, source), "", "```text"]
        out += [line.rstrip() for line in summary]
        out += ["```", ""]
        if details:
            out += details + [""]
    out.append(END)
    return "\n".join(out) + "\n"


def current():
    with open(DOC, encoding="utf-8") as f:
        text = f.read()
    if BEGIN not in text or END not in text:
        sys.exit("reference.py: doc/reference.md lacks the marker lines of the generated part")
    head, rest = text.split(BEGIN, 1)
    body, tail = rest.split(END, 1)
    return head, BEGIN + body + END + "\n", tail[1:] if tail.startswith("\n") else tail


def main(argv):
    if not argv:
        sys.stdout.write(generated())
        return 0
    head, block, tail = current()
    new = generated()
    if argv == ["--check"]:
        if block != new:
            print("doc/reference.md: the reference differs from the help texts in mex/; "
                  "run tests/readme/reference.py --update")
            return 1
        print("doc/reference.md: the reference is the one the help texts make")
        return 0
    if argv == ["--update"]:
        with open(DOC, "w", encoding="utf-8") as f:
            f.write(head + new + tail)
        return 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
