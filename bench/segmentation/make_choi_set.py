#!/usr/bin/env python3
"""Builds a segmentation test set in the manner of Choi (2000) from the
overview and file-format manual pages of the `manpages` package: each page
is one document on one subject, read as running prose.

A sample joins ten segments, each the first n sentences of a different
page; n is drawn per segment from the bucket's range. Writes JSON lines
{"bucket": "3-5", "sentences": [...], "starts": [...]} where `starts` are the
sentence indices at which the second to tenth segments begin.

Usage: make_choi_set.py [--samples N] [--seed S] > set.jsonl
"""

import argparse
import gzip
import json
import random
import re
import subprocess
import sys

PACKAGE = "manpages"
MAN_DIRS = ("/usr/share/man/man5/", "/usr/share/man/man7/")
BUCKETS = {"3-5": (3, 5), "6-8": (6, 8), "9-11": (9, 11), "3-11": (3, 11)}
SEGMENTS = 10
SKIPPED_SECTIONS = {"NAME", "SYNOPSIS", "SEE ALSO", "COLOPHON", "EXAMPLES", "EXAMPLE",
                    "FILES", "VERSIONS", "STANDARDS", "CONFORMING TO", "HISTORY", "AUTHORS"}
NAMED_CHARS = {"aq": "'", "dq": '"', "em": " - ", "en": "-", "lq": '"', "rq": '"',
               "oq": "'", "cq": "'", "bu": "", "co": "(c)", "mu": "x", "hy": "-"}


def unescape(line):
    line = re.sub(r"\\f(\[[^\]]*\]|\(..|.)", "", line)
    line = re.sub(r"\\\(([a-z]{2})", lambda m: NAMED_CHARS.get(m.group(1), ""), line)
    line = re.sub(r"\\\*(\(..|\[[^\]]*\]|.)", "", line)
    line = re.sub(r"\\\[[^\]]*\]", "", line)
    line = line.replace("\\-", "-").replace("\\&", "").replace("\\e", "\\")
    line = re.sub(r"\\[ ~0|^]", " ", line)
    line = re.sub(r"\\.", "", line)
    return line


def macro_text(line):
    """The words a font macro (.B, .IR, ...) sets; "" for other requests."""
    m = re.match(r"^[.'](B|I|R|BI|BR|IB|IR|RB|RI|SM|SB)\s+(.*)$", line)
    if not m:
        return None
    args = re.findall(r'"([^"]*)"|(\S+)', m.group(2))
    parts = [a or b for a, b in args]
    if len(m.group(1)) == 2:  # alternating fonts: the pieces run together
        return "".join(parts)
    return " ".join(parts)


def prose_of(path):
    with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    if any(l.startswith(".so ") for l in lines[:5]):
        return ""  # a link to another page
    section, skip_block, out = "", False, []
    for raw in lines:
        if raw.startswith(('.\\"', "'\\\"")) or raw.startswith('.\\"'):
            continue
        m = re.match(r"^\.(SH|SS)\s*(.*)$", raw)
        if m:
            if m.group(1) == "SH":
                section = m.group(2).strip('"').upper()
            out.append("\n")
            continue
        if re.match(r"^\.(nf|EX|TS)\b", raw):
            skip_block = True
            continue
        if re.match(r"^\.(fi|EE|TE)\b", raw):
            skip_block = False
            continue
        if skip_block or section in SKIPPED_SECTIONS or not section:
            continue
        if raw.startswith((".", "'")):
            text = macro_text(raw)
            if text is None:
                out.append("\n")  # paragraph and indent requests break the text
                continue
            raw = text
        out.append(unescape(raw))
    return " ".join(out)


def sentences_of(prose):
    sentences = []
    for paragraph in prose.split("\n"):
        paragraph = re.sub(r"\s+", " ", paragraph).strip()
        for s in re.split(r"(?<=[A-Za-z0-9)\"'][.!?])\s+(?=[A-Z(\"])", paragraph):
            s = s.strip()
            words = re.findall(r"[A-Za-z]{2,}", s)
            # Running prose only: a sentence mark at the end, mostly words.
            if len(words) >= 4 and s[-1] in ".!?" and len(words) * 4 >= len(s.split()) * 3:
                sentences.append(s)
    return sentences


def documents_of_pages():
    """The sentences of each usable page, in the package's order. The
    package's own pages only, so that the set is the same on every machine
    whatever else is installed."""
    listed = subprocess.run(["dpkg", "-L", PACKAGE], capture_output=True, text=True).stdout
    documents = []
    for path in sorted(listed.split()):
        if not (path.startswith(MAN_DIRS) and path.endswith(".gz")):
            continue
        sentences = sentences_of(prose_of(path))
        if len(sentences) >= 11:
            documents.append(sentences)
    return documents


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--samples", type=int, default=400)  # per bucket
    parser.add_argument("--seed", type=int, default=46)
    args = parser.parse_args()
    documents = documents_of_pages()
    if len(documents) < SEGMENTS:
        sys.exit("make_choi_set: fewer than ten usable manual pages; is `manpages` installed?")
    print(f"make_choi_set: {len(documents)} documents", file=sys.stderr)
    rng = random.Random(args.seed)
    for bucket, (low, high) in BUCKETS.items():
        for _ in range(args.samples):
            sentences, starts = [], []
            for doc in rng.sample(documents, SEGMENTS):
                if sentences:
                    starts.append(len(sentences))
                sentences.extend(doc[: rng.randint(low, high)])
            print(json.dumps({"bucket": bucket, "sentences": sentences, "starts": starts}))


if __name__ == "__main__":
    main()
