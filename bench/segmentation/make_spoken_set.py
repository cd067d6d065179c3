#!/usr/bin/env python3
"""Builds a spoken segmentation set from the manual pages the written set
uses (make_choi_set.py): each sample joins several segments, each the
opening sentences of a different page, and every sentence is synthesised on
its own (flite's voices in turn) and laid on one 16 kHz track
with chosen silences between, so that the reference times are known.

Buckets:
  clean           0.25-0.45 s between sentences, 0.70-0.95 s between segments;
  conversational  0.3-0.6 s inside sentences (at commas and before the
                  words that open a phrase), 0.1-0.3 s between a third of
                  the sentences, the others and the segments as in clean.

Writes <out>/<bucket>-<n>.wav and one JSON line per sample on stdout:
{"bucket", "wav", "sentences": [{"text", "start", "end"}], "segment_starts":
[sentence indices]}, times in seconds of speech (the synthesiser's own
leading and trailing silence trimmed).

Usage: make_spoken_set.py OUT_DIR [--samples N] [--segments K] [--seed S]
"""

import argparse
import array
import json
import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_choi_set  # noqa: E402

RATE = 16000
# flite's voices: the built-in recogniser hears espeak-ng's so poorly (most
# words wrong) that a sample in it measures the recogniser, not the
# sentences.
VOICES = ["rms", "slt", "kal"]
# Words before which a speaker may stop inside a sentence.
PHRASE_OPENERS = {"and", "or", "which", "that", "when", "where", "with", "for", "because",
                  "but", "if", "to", "from", "by", "in", "on", "while", "so", "as"}


def synthesise(text, voice, tmp):
    wav = os.path.join(tmp, "s.wav")
    raw = os.path.join(tmp, "s.raw")
    subprocess.run(["flite", "-voice", voice, "-t", text, "-o", wav], check=True)
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav, "-ac", "1",
                    "-ar", str(RATE), "-f", "s16le", raw], check=True)
    samples = array.array("h")
    with open(raw, "rb") as f:
        samples.frombytes(f.read())
    # The synthesiser's own silence is trimmed: the pauses are ours.
    loud = [i for i, s in enumerate(samples) if abs(s) > 300]
    if not loud:
        return array.array("h")
    return samples[max(0, loud[0] - 160):loud[-1] + 160]


def pieces_of(sentence, rng):
    """The sentence cut where a speaker might stop inside it."""
    words = sentence.split()
    cuts = [i for i in range(2, len(words) - 2)
            if words[i - 1].endswith(",") or words[i].lower() in PHRASE_OPENERS]
    cuts = sorted(rng.sample(cuts, min(len(cuts), rng.randint(1, 2)))) if cuts else []
    out, at = [], 0
    for c in cuts + [len(words)]:
        if c > at:
            out.append(" ".join(words[at:c]))
        at = c
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--samples", type=int, default=6)  # per bucket
    parser.add_argument("--segments", type=int, default=5)
    parser.add_argument("--seed", type=int, default=59)
    args = parser.parse_args()
    documents = make_choi_set.documents_of_pages()
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for bucket in ("clean", "conversational"):
            for n in range(args.samples):
                track = array.array("h")
                sentences, starts = [], []
                voice = VOICES[n % len(VOICES)]

                def silence(seconds):
                    track.extend([0] * int(seconds * RATE))

                silence(0.5)
                for d, doc in enumerate(rng.sample(documents, args.segments)):
                    if sentences:
                        starts.append(len(sentences))
                    for k, sentence in enumerate(doc[: rng.randint(3, 5)]):
                        if k > 0 or d > 0:
                            if k == 0:
                                silence(rng.uniform(0.70, 0.95))
                            elif bucket == "conversational" and rng.random() < 1 / 3:
                                silence(rng.uniform(0.10, 0.30))
                            else:
                                silence(rng.uniform(0.25, 0.45))
                        start = len(track) / RATE
                        parts = pieces_of(sentence, rng) if bucket == "conversational" else [sentence]
                        for p, part in enumerate(parts):
                            if p > 0:
                                silence(rng.uniform(0.3, 0.6))
                            track.extend(synthesise(part, voice, tmp))
                        sentences.append({"text": sentence, "start": round(start, 3),
                                          "end": round(len(track) / RATE, 3)})
                silence(0.5)
                wav = os.path.join(args.out, f"{bucket}-{n}.wav")
                raw = os.path.join(tmp, "track.raw")
                with open(raw, "wb") as f:
                    track.tofile(f)
                subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "s16le",
                                "-ar", str(RATE), "-ac", "1", "-i", raw, wav], check=True)
                print(json.dumps({"bucket": bucket, "wav": wav, "sentences": sentences,
                                  "segment_starts": starts}), flush=True)


if __name__ == "__main__":
    main()
