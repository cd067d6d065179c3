#!/usr/bin/env python3
"""Trains the hidden-event model of sentence ends at build time: a trigram
model of English words in which a sentence end is one more word, "<s>",
counted from documentation prose Debian ships. The transcript's
punctuation step (spoken_sentences.cpp) asks it how likely an end is
between two recognised words.

Only prose paragraphs are read (commands, tables and headings are left
out), split into sentences at . ? ! before a capital, and written as the
recogniser writes words: lower case, letters, digits and apostrophes.
Words seen fewer than MIN_WORD times become "<unk>"; trigrams seen once
are left out to keep the model small. The output is sorted, so the same
input always gives the same file.

Usage: train_sentence_end_model.py OUT FILE.gz|FILE...
Output lines: "<count>\t<w1> [w2 [w3]]"; the first line names the model.
"""

import collections
import gzip
import re
import sys

MIN_WORD = 2
MIN_TRIGRAM = 2
END = "<s>"
UNKNOWN = "<unk>"

WORD = re.compile(r"[a-z0-9]+(?:'[a-z]+)*")
# A sentence mark, closing quotes or brackets, space, then what opens a
# sentence.
SPLIT = re.compile(r"(?<=[.?!])[\"')\u201d\u2019]*\s+(?=[\"'(\u201c\u2018]*[A-Z0-9])")


def read(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8", errors="replace") as f:
        return f.read()


def paragraphs(text):
    block = []
    for line in text.splitlines() + [""]:
        if line.strip():
            block.append(line.strip())
        elif block:
            yield block
            block = []


def is_prose(lines):
    """Sentences a writer wrote: mostly words, ending with a sentence mark,
    not a shell line or a table."""
    text = " ".join(lines)
    if text.startswith(("$ ", "# ", "|", "+-", "*")) or any(re.search(r"\S {3,}\S", l) for l in lines):
        return False
    tokens = text.split()
    if len(tokens) < 6 or not re.search(r"[.?!:][\"')\u201d\u2019]*$", text):
        return False
    wordy = sum(1 for t in tokens if re.fullmatch(r"[\"'(\u201c\u2018]*[A-Za-z][a-z']*[\"'),.;:?!\u201d\u2019]*", t))
    return wordy >= 0.8 * len(tokens)


def words_of(sentence):
    return WORD.findall(sentence.lower().replace("\u2019", "'"))


def main():
    out_path, inputs = sys.argv[1], sys.argv[2:]
    streams = []
    for path in inputs:
        for lines in paragraphs(read(path)):
            if not is_prose(lines):
                continue
            stream = [END]
            for sentence in SPLIT.split(" ".join(lines)):
                words = words_of(sentence)
                if words:
                    stream += words + [END]
            if len(stream) > 2:
                streams.append(stream)
    frequency = collections.Counter(w for s in streams for w in s)
    counts = collections.Counter()
    for s in streams:
        s = [w if frequency[w] >= MIN_WORD else UNKNOWN for w in s]
        for n in (1, 2, 3):
            for i in range(len(s) - n + 1):
                counts[" ".join(s[i:i + n])] += 1
    # The opening end of each paragraph is context, not a predicted word.
    counts[END] -= len(streams)
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(f"# sentence ends: trigrams of {sum(len(s) for s in streams)} words and ends\n")
        for gram in sorted(counts):
            c = counts[gram]
            if c >= (MIN_TRIGRAM if gram.count(" ") == 2 else 1):
                f.write(f"{c}\t{gram}\n")


if __name__ == "__main__":
    main()
