"""Runs the Python code blocks of a Markdown file in order.

Usage: python run_readme.py FILE

Every block fenced as ```python runs in one namespace, one after the other,
as if typed into one Python session started in the current folder; blocks
with any other fence are skipped.  What a block prints must match the first
```text block that follows it (before the next ```python block); a block
without one must print nothing.  In a ```text block, a line that is just
"..." stands for any number of lines and "..." inside a line for any text.
Trailing blanks and leading or trailing empty lines are not compared.  These
are the rules of run_readme.m, which runs the Octave blocks.

Prints each failure with the block's line number and the output, then
"readme-summary: N passed, N failed".  The first block that raises ends the
run (the ones after it build on it).
"""
import contextlib
import io
import re
import sys
import traceback

FENCE = re.compile(r"^```\s*([A-Za-z0-9_+-]*)\s*$")
CLOSE = re.compile(r"^```\s*$")


def read_blocks(path):
    """The fenced blocks of a Markdown file: (language, lines, first line number)."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().replace("\r", "").split("\n")
    blocks, k = [], 0
    while k < len(lines):
        m = FENCE.match(lines[k])
        if not m:
            k += 1
            continue
        first = k = k + 1
        while k < len(lines) and not CLOSE.match(lines[k]):
            k += 1
        blocks.append((m.group(1).lower(), lines[first:k], first + 1))
        k += 1
    return blocks


def trim(lines):
    lines = [line.rstrip() for line in lines]
    while lines and not lines[0]:
        lines.pop(0)
    while lines and not lines[-1]:
        lines.pop()
    return lines


def matches(want, got):
    """Line-wise match in which a "..." line takes any number of lines."""
    patterns = [None if w == "..." else re.compile("^" + ".*".join(map(re.escape, w.split("..."))) + "$")
                for w in want]
    nw, ng = len(want), len(got)
    # can[i][j]: want[i:] matches got[j:]
    can = [[False] * (ng + 1) for _ in range(nw + 1)]
    can[nw][ng] = True
    for i in range(nw - 1, -1, -1):
        for j in range(ng, -1, -1):
            if patterns[i] is None:
                can[i][j] = can[i + 1][j] or (j < ng and can[i][j + 1])
            else:
                can[i][j] = j < ng and can[i + 1][j + 1] and bool(patterns[i].match(got[j]))
    return can[0][0]


def run(path):
    blocks = read_blocks(path)
    namespace = {"__name__": "__readme__"}
    passed = failed = 0
    for b, (lang, lines, line) in enumerate(blocks):
        if lang != "python":
            continue
        expected = []
        for other, other_lines, _ in blocks[b + 1:]:
            if other == "python":
                break
            if other == "text":
                expected = other_lines
                break
        out = io.StringIO()
        try:
            with contextlib.redirect_stdout(out):
                exec(compile("\n".join(lines) + "\n", "%s:%d" % (path, line), "exec"), namespace)
        except Exception:
            print("readme: the block at %s line %d raised:" % (path, line))
            print(traceback.format_exc(limit=-3).rstrip())
            failed += 1
            break
        got, want = trim(out.getvalue().split("\n")), trim(expected)
        if matches(want, got):
            passed += 1
        else:
            failed += 1
            print("readme: the block at %s line %d printed" % (path, line))
            print("\n".join("  | " + g for g in got))
            if want:
                print("where the text shows")
                print("\n".join("  | " + w for w in want))
            else:
                print("where the text shows no output")
    print("readme-summary: %d passed, %d failed" % (passed, failed))
    return failed == 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    sys.exit(0 if run(sys.argv[1]) else 1)
