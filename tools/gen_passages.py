#!/usr/bin/env python3
"""Write the four passage data files from the King James text.

usage: tools/gen_passages.py --out DIR

Every verse's words come from the `bible` command (Debian's bible-kjv);
the references come from tools/references.tsv. The output depends on
nothing else, so running it again reproduces the committed files.
"""

import argparse
import os
import re
import subprocess
import sys

GOSPELS = ("Matthew", "Mark", "Luke")
# Book prefix that `bible -f` puts before each verse.
BIBLE_PREFIX = {"Matthew": "Mat", "Mark": "Mark", "Luke": "Luke"}

FILES = (("ZU1.DAT", 1, 10), ("ZU11.DAT", 11, 19),
         ("ZU20.DAT", 20, 30), ("ZU31.DAT", 31, 39))

# The reader writes passage lines from column 4 and blanks only columns 3 to 78
# before each page, so a longer line would leave its tail behind on later pages.
MAX_COLUMNS = 75
REF_RE = re.compile(r"^(\d+):(\d+(?:-\d+)?(?:,\d+(?:-\d+)?)*)$")
KEY_RE = re.compile(r"^Q\d+:")
VERSE_RE = re.compile(r"^([1-3]?[A-Za-z]+)(\d+):(\d+) (.*)$")


class GenError(Exception):
    pass


def parse_reference(ref):
    """'13:3-23' -> (13, [3..23]); '4:21,22' -> (4, [21, 22])."""
    m = REF_RE.match(ref)
    if not m:
        raise GenError(f"bad reference {ref!r}")
    chapter = int(m.group(1))
    verses = []
    for part in m.group(2).split(","):
        first, _, last = part.partition("-")
        lo, hi = int(first), int(last or first)
        if hi < lo:
            raise GenError(f"bad verse range in {ref!r}")
        verses.extend(range(lo, hi + 1))
    if verses != sorted(set(verses)):
        raise GenError(f"verses out of order in {ref!r}")
    return chapter, verses


def read_references(path):
    """{entry: [(gospel, reference), ...]} in Matthew, Mark, Luke order."""
    refs = {}
    with open(path, encoding="ascii") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 3 or fields[1] not in GOSPELS:
                raise GenError(f"{path}:{lineno}: bad line {line!r}")
            entry = int(fields[0])
            parse_reference(fields[2])
            refs.setdefault(entry, []).append((fields[1], fields[2]))
    if sorted(refs) != list(range(1, 40)):
        raise GenError(f"{path}: entries must be 1 to 39")
    for entry, items in refs.items():
        # Stable sort keeps the menu row order within a gospel.
        items.sort(key=lambda item: GOSPELS.index(item[0]))
    return refs


def runs(verses):
    """Split a verse list into contiguous (first, last) runs."""
    out = []
    for v in verses:
        if out and v == out[-1][1] + 1:
            out[-1][1] = v
        else:
            out.append([v, v])
    return out


def fetch_verses(gospel, chapter, verses):
    """[(verse, text)] for the verses, checked against what was asked for."""
    args = ["bible", "-f"]
    for lo, hi in runs(verses):
        args.append(f"{gospel}{chapter}:{lo}" + (f"-{hi}" if hi != lo else ""))
    try:
        proc = subprocess.run(args, stdin=subprocess.DEVNULL,
                              capture_output=True, check=True,
                              env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                   "LC_ALL": "C"})
    except (OSError, subprocess.CalledProcessError) as e:
        raise GenError(f"running {' '.join(args)}: {e}") from e
    try:
        text = proc.stdout.decode("ascii")
    except UnicodeDecodeError as e:
        # The KJV text is plain ASCII; anything else needs a CP437 mapping first.
        raise GenError(f"non-ASCII output from {' '.join(args)}: {e}") from e

    got = []
    for line in text.split("\n"):
        line = line.rstrip()
        if not line:
            continue
        m = VERSE_RE.match(line)
        if not m:
            raise GenError(f"unexpected bible output {line!r}")
        book, ch, v, words = m.group(1), int(m.group(2)), int(m.group(3)), m.group(4)
        # bible silently clamps references it cannot satisfy, so check each one.
        if book != BIBLE_PREFIX[gospel] or ch != chapter:
            raise GenError(f"asked for {gospel} {chapter}, got {line!r}")
        got.append((v, words.strip()))
    if [v for v, _ in got] != verses:
        raise GenError(f"{gospel} {chapter}: asked for verses {verses}, "
                       f"got {[v for v, _ in got]}")
    return got


def wrap_verse(number, words):
    """Verse lines: number first, continuation lines indented under the text."""
    prefix = f"{number} "
    indent = " " * len(prefix)
    if "  " in words or "\t" in words:
        raise GenError(f"unexpected spacing in verse {number}: {words!r}")
    lines = []
    line = prefix
    for word in words.split(" "):
        lead = line in (prefix, indent)
        candidate = line + word if lead else line + " " + word
        if len(candidate) <= MAX_COLUMNS:
            line = candidate
            continue
        if lead:
            raise GenError(f"word too long to wrap: {word!r}")
        lines.append(line)
        line = indent + word
        if len(line) > MAX_COLUMNS:
            raise GenError(f"word too long to wrap: {word!r}")
    lines.append(line)
    return lines


def entry_block(entry, refs):
    passage = []  # (line, is_header)
    for i, (gospel, ref) in enumerate(refs):
        if i:
            passage.append(("", False))
        passage.append((f"{gospel} {ref}", True))
        chapter, verses = parse_reference(ref)
        for number, words in fetch_verses(gospel, chapter, verses):
            passage.extend((line, False) for line in wrap_verse(number, words))
    for line, is_header in passage:
        check_passage_line(entry, line, is_header)
    return [f"Q{entry}:"] + [line for line, _ in passage] + ["END"]


def check_passage_line(entry, line, is_header):
    if len(line) > MAX_COLUMNS:
        raise GenError(f"entry {entry}: line of {len(line)} characters, "
                       f"longer than {MAX_COLUMNS}: {line!r}")
    # The reader acts on keys, "END" and gospel names at the start of a line.
    if (line == "END" or KEY_RE.match(line)
            or is_header != line.startswith(GOSPELS)
            or any(ord(c) < 32 or ord(c) > 126 for c in line)):
        raise GenError(f"entry {entry}: line breaks the file rules: {line!r}")


def main():
    parser = argparse.ArgumentParser(
        description="Write ZU1.DAT, ZU11.DAT, ZU20.DAT and ZU31.DAT into DIR.")
    parser.add_argument("--out", required=True, metavar="DIR")
    parser.add_argument("--references", metavar="FILE",
                        default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                             "references.tsv"))
    args = parser.parse_args()

    try:
        refs = read_references(args.references)
        os.makedirs(args.out, exist_ok=True)
        for name, first, last in FILES:
            lines = []
            for entry in range(first, last + 1):
                lines.extend(entry_block(entry, refs[entry]))
            data = "".join(line + "\r\n" for line in lines).encode("cp437")
            with open(os.path.join(args.out, name), "wb") as f:
                f.write(data)
    except (GenError, OSError, ValueError) as e:
        print(f"gen_passages: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
