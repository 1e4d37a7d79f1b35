#!/usr/bin/env python3
"""The toolbox's one list of functions, catalogue.tsv, and what is made from it.

Usage (from anywhere; paths are the repository's):
  catalogue.py plugins             one "name<TAB>room" line per plug-in
  catalogue.py index DIR           writes DIR/INDEX of the Octave package for the
                                   functions in DIR/inst; fails on one the catalogue
                                   does not list
  catalogue.py version             the release's version (the file VERSION)
  catalogue.py --update            rewrites what is made from the catalogue:
                                   toolbox/Contents.m and the marked function
                                   tables of README.md and doc/*.md
  catalogue.py --check [PYTHON]    exits 1, saying why, where anything drifted from
                                   the catalogue; with PYTHON (an interpreter that
                                   imports the built graphmatch) the package's
                                   exports and version are checked too

A marked table is the text between a line "<!-- catalogue: octave -->" (or
"python") and the line "<!-- end of catalogue table -->"; the markers stay.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
COLUMNS = ["name", "kind", "room", "family", "python", "summary"]
KINDS = {"plugin", "function", "toolbox", "python"}
END_MARK = "<!-- end of catalogue table -->"
MARK = re.compile(r"^<!-- catalogue: (octave|python) -->$")


def path(*parts):
    return os.path.join(ROOT, *parts)


def read_text(*parts):
    with open(path(*parts), encoding="utf-8") as f:
        return f.read()


def rows():
    """The catalogue's rows as dicts, in their order; a malformed row is an error."""
    found, header = [], None
    for number, line in enumerate(read_text("catalogue.tsv").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        if header is None:
            if fields != COLUMNS:
                sys.exit("catalogue.tsv:%d: the header must be %s" % (number, "\\t".join(COLUMNS)))
            header = fields
            continue
        if len(fields) != len(COLUMNS) or not all(f.strip() for f in fields):
            sys.exit("catalogue.tsv:%d: %d tab-separated fields expected" % (number, len(COLUMNS)))
        row = dict(zip(COLUMNS, fields))
        if row["kind"] not in KINDS:
            sys.exit("catalogue.tsv:%d: kind %r is none of %s" % (number, row["kind"], sorted(KINDS)))
        if row["kind"] == "plugin" and row["room"] == "-":
            sys.exit("catalogue.tsv:%d: a plug-in needs its room" % number)
        found.append(row)
    names = [r["name"] for r in found]
    doubles = sorted({n for n in names if names.count(n) > 1})
    if doubles:
        sys.exit("catalogue.tsv: listed twice: " + ", ".join(doubles))
    return found


def version():
    return read_text("VERSION").strip()


def release_date():
    """The date of the newest NEWS entry, which must be this version's."""
    first = read_text("NEWS").splitlines()[0]
    m = re.search(r"graphmatch (\S+) \((\d{4}-\d\d-\d\d)\)", first)
    if not m:
        sys.exit("NEWS: the first line must name 'graphmatch VERSION (YYYY-MM-DD)'")
    return m.group(1), m.group(2)


def families(selected):
    order = []
    for r in selected:
        if r["family"] not in order:
            order.append(r["family"])
    return [(f, [r for r in selected if r["family"] == f]) for f in order]


def shipped(all_rows):
    """What the Octave package ships: the plug-ins and the package's functions."""
    return [r for r in all_rows if r["kind"] in ("plugin", "function")]


def contents_m(all_rows):
    octave = [r for r in all_rows if r["kind"] != "python"]
    width = max(len(r["name"]) for r in octave)
    lines = ["% Graph matching and dense-subgraph discovery: native layer",
             "%% Version %s (%s)" % (version(), release_date()[1]), "%"]

    def section(title, members):
        lines.append("% " + title)
        for r in members:
            lines.append("%%   %-*s - %s" % (width, r["name"], r["summary"]))
        lines.append("%")

    for family, members in families(shipped(all_rows)):
        section(family, members)
    section("In the repository's toolbox/ folder (not in the Octave package)",
            [r for r in octave if r["kind"] == "toolbox"])
    lines += ["% Every function has a help text with an example; \"demo <name>\" runs its",
              "% demos and \"test <name>\" its tests."]
    return "\n".join(lines) + "\n"


def table(all_rows, face):
    if face == "octave":
        selected = [r for r in all_rows if r["kind"] != "python"]
        out = ["| family | function | what it does | in the package |", "|---|---|---|---|"]
        for family, members in families(selected):
            for r in members:
                out.append("| %s | `%s` | %s | %s |" % (family, r["name"], r["summary"],
                                                      "yes" if r["kind"] in ("plugin", "function") else "no"))
    else:
        selected = [r for r in all_rows if r["python"] != "-"]
        out = ["| family | Python | Octave | what it does |", "|---|---|---|---|"]
        for family, members in families(selected):
            for r in members:
                octave = "-" if r["kind"] == "python" else "`%s`" % r["name"]
                out.append("| %s | `graphmatch.%s` | %s | %s |" % (family, r["python"], octave, r["summary"]))
    return out


def doc_files():
    found = [path("README.md")]
    if os.path.isdir(path("doc")):
        found += [path("doc", n) for n in sorted(os.listdir(path("doc"))) if n.endswith(".md")]
    return found


def with_tables(text, all_rows, where):
    """text with every marked table made anew."""
    out, face = [], None
    for line in text.splitlines():
        if face is None:
            out.append(line)
            m = MARK.match(line)
            if m:
                face = m.group(1)
                out += table(all_rows, face)
        elif line == END_MARK:
            out.append(line)
            face = None
    if face is not None:
        sys.exit("%s: a catalogue table has no end marker" % where)
    return "\n".join(out) + ("\n" if text.endswith("\n") else "")


def gateway_files():
    """(name, room) of every mex/<room>/<name>.cpp that defines mexFunction."""
    found = set()
    mex = path("mex")
    for room in sorted(os.listdir(mex)):
        folder = os.path.join(mex, room)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if name.endswith(".cpp"):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    if re.search(r"void\s+mexFunction\s*\(", f.read()):
                        found.add((name[:-4], room))
    return found


def check(python):
    all_rows = rows()
    problems = []
    listed = {(r["name"], r["room"]) for r in all_rows if r["kind"] == "plugin"}
    for name, room in sorted(gateway_files() - listed):
        problems.append("mex/%s/%s.cpp defines a gateway that catalogue.tsv does not list" % (room, name))
    for name, room in sorted(listed - gateway_files()):
        problems.append("catalogue.tsv lists the plug-in %s, but mex/%s/%s.cpp defines no gateway" % (name, room, name))
    for r in all_rows:
        if r["kind"] == "plugin":
            help_text = path("mex", r["room"], r["name"] + ".m")
        elif r["kind"] in ("function", "toolbox"):
            help_text = path("toolbox", r["name"] + ".m")
        else:
            continue
        if not os.path.isfile(help_text):
            problems.append("%s: no help text %s" % (r["name"], os.path.relpath(help_text, ROOT)))
        if r["room"] != "-" and not os.path.isdir(path("src", r["room"])):
            problems.append("%s: its room src/%s does not exist" % (r["name"], r["room"]))
    python_rooms = {r["room"] for r in all_rows if r["python"] != "-" and r["room"] != "-"}
    bindings = {n[:-4] for n in os.listdir(path("python", "bindings")) if n.endswith(".cpp")}
    for room in sorted(python_rooms - bindings):
        problems.append("catalogue.tsv gives room %s Python names, but python/bindings/%s.cpp is missing" % (room, room))
    if read_text("toolbox", "Contents.m") != contents_m(all_rows):
        problems.append("toolbox/Contents.m is not the one catalogue.tsv makes")
    for f in doc_files():
        text = read_text(f)
        if with_tables(text, all_rows, f) != text:
            problems.append("%s: a function table is not the one catalogue.tsv makes" % os.path.relpath(f, ROOT))
    news_version, _ = release_date()
    if news_version != version():
        problems.append("NEWS: its newest entry is %s, VERSION says %s" % (news_version, version()))
    m = re.search(r"v = '([^']*)';", read_text("toolbox", "graphmatch_version.m"))
    if not m or m.group(1) != version():
        problems.append("toolbox/graphmatch_version.m does not return VERSION's %s" % version())
    if python:
        probe = ("import graphmatch, inspect; print(graphmatch.__version__); "
                 "print(' '.join(n for n in graphmatch.__all__ if inspect.isfunction(getattr(graphmatch, n)) "
                 "or callable(getattr(graphmatch, n))))")
        out = subprocess.run([os.path.abspath(python), "-c", probe], capture_output=True, text=True, cwd="/")
        if out.returncode != 0:
            problems.append("graphmatch does not import: " + out.stderr.strip().splitlines()[-1])
        else:
            got_version, names = out.stdout.splitlines()[:2]
            if got_version != version():
                problems.append("graphmatch.__version__ is %s, VERSION says %s" % (got_version, version()))
            exported = set(names.split())
            wanted = {r["python"] for r in all_rows if r["python"] != "-"}
            for n in sorted(wanted - exported):
                problems.append("graphmatch does not export %s, which catalogue.tsv names" % n)
            for n in sorted(exported - wanted):
                problems.append("graphmatch exports %s, which catalogue.tsv does not name" % n)
    for p in problems:
        print("catalogue: " + p)
    if problems:
        print("catalogue: fix the files or catalogue.tsv; tests/catalogue/catalogue.py --update remakes "
              "Contents.m and the docs' tables")
        return 1
    print("catalogue: %d functions; the build, Contents.m, the docs' tables%s agree with catalogue.tsv"
          % (len(all_rows), " and the Python exports" if python else ""))
    return 0


def update():
    all_rows = rows()
    contents = contents_m(all_rows)
    with open(path("toolbox", "Contents.m"), "w", encoding="utf-8") as f:
        f.write(contents)
    for name in doc_files():
        text = read_text(name)
        new = with_tables(text, all_rows, name)
        if new != text:
            with open(name, "w", encoding="utf-8") as f:
                f.write(new)


def write_index(folder):
    all_rows = rows()
    inst = os.path.join(folder, "inst")
    present = {os.path.splitext(n)[0] for n in os.listdir(inst) if n.endswith((".m", ".mex"))} - {"Contents"}
    known = {r["name"] for r in shipped(all_rows)}
    unknown = sorted(present - known)
    if unknown:
        sys.exit("catalogue: the package ships %s, which catalogue.tsv does not list as plugin or function"
                 % ", ".join(unknown))
    lines = ["graphmatch >> Graph matching and dense subgraphs"]
    for family, members in families([r for r in shipped(all_rows) if r["name"] in present]):
        lines.append(family)
        lines.append(" " + " ".join(r["name"] for r in members))
    with open(os.path.join(folder, "INDEX"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main(argv):
    if argv[:1] == ["plugins"]:
        for r in rows():
            if r["kind"] == "plugin":
                print("%s\t%s" % (r["name"], r["room"]))
        return 0
    if argv[:1] == ["version"]:
        print(version())
        return 0
    if len(argv) == 2 and argv[0] == "index":
        write_index(argv[1])
        return 0
    if argv[:1] == ["--update"]:
        update()
        return 0
    if argv[:1] == ["--check"] and len(argv) <= 2:
        return check(argv[1] if len(argv) == 2 else None)
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
