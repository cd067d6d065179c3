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
                  the sentences, the others and the segments as in clean;
  talk            pauses as people talk: 0.3-0.9 s between sentences and
                  0.5-1.2 s between segments, so that a change of subject
                  often pauses less than a sentence end nearby; a hesitation
                  of 0.15-0.45 s inside one sentence in four (shorter than
                  those between sentences on average, as a speaker's are);
                  each sample spoken at its own pace (flite's duration
                  stretched 0.85-1.25 times, each sentence within 5 % of
                  it) by two voices, each segment by either;
  words-only      as talk, but the pauses between segments drawn as those
                  between sentences: only the words tell the subjects apart.
The first two buckets are drawn first from the seed, so a seed gives the
same clean and conversational samples as before the others were added.

Writes <out>/<bucket>-<n>.wav and one JSON line per sample on stdout:
{"bucket", "wav", "sentences": [{"text", "start", "end"}], "segment_starts":
[sentence indices]}, times in seconds of speech (the synthesiser's own
leading and trailing silence trimmed).

Usage: make_spoken_set.py OUT_DIR [--samples N] [--segments K] [--seed S]
                          [--buckets clean,conversational,talk,words-only]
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


def synthesise(text, voice, tmp, stretch=1.0):
    wav = os.path.join(tmp, "s.wav")
    raw = os.path.join(tmp, "s.raw")
    subprocess.run(["flite", "-voice", voice, "--setf", f"duration_stretch={stretch:.3f}",
                    "-t", text, "-o", wav], check=True)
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
    parser.add_argument("--buckets", default="clean,conversational,talk,words-only")
    args = parser.parse_args()
    documents = make_choi_set.documents_of_pages()
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for bucket in args.buckets.split(","):
            for n in range(args.samples):
                sample = spoken_sample(bucket, n, documents, args.segments, rng, tmp)
                wav = os.path.join(args.out, f"{bucket}-{n}.wav")
                raw = os.path.join(tmp, "track.raw")
                with open(raw, "wb") as f:
                    sample.pop("track").tofile(f)
                subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "s16le",
                                "-ar", str(RATE), "-ac", "1", "-i", raw, wav], check=True)
                print(json.dumps({"bucket": bucket, "wav": wav, **sample}), flush=True)


def spoken_sample(bucket, n, documents, segments, rng, tmp):
    """One sample of the bucket: its track, sentences and segment starts."""
    track = array.array("h")
    sentences, starts = [], []
    talk = bucket in ("talk", "words-only")
    if talk:
        voices = rng.sample(VOICES, 2)
        pace = rng.uniform(0.85, 1.25)
    else:
        voices = [VOICES[n % len(VOICES)]]
        pace = 1.0

    def silence(seconds):
        track.extend([0] * int(seconds * RATE))

    def between_sentences():
        if talk:
            return rng.uniform(0.30, 0.90)
        if bucket == "conversational" and rng.random() < 1 / 3:
            return rng.uniform(0.10, 0.30)
        return rng.uniform(0.25, 0.45)

    def between_segments():
        if bucket == "words-only":
            return between_sentences()
        return rng.uniform(0.50, 1.20) if talk else rng.uniform(0.70, 0.95)

    def parts_of(sentence):
        if bucket == "conversational" or (talk and rng.random() < 0.25):
            return pieces_of(sentence, rng)
        return [sentence]

    def inside_sentence():
        return rng.uniform(0.15, 0.45) if talk else rng.uniform(0.3, 0.6)

    silence(0.5)
    for d, doc in enumerate(rng.sample(documents, segments)):
        if sentences:
            starts.append(len(sentences))
        voice = rng.choice(voices) if talk else voices[0]
        for k, sentence in enumerate(doc[: rng.randint(3, 5)]):
            if k > 0 or d > 0:
                silence(between_segments() if k == 0 else between_sentences())
            start = len(track) / RATE
            stretch = pace * rng.uniform(0.95, 1.05) if talk else 1.0
            for p, part in enumerate(parts_of(sentence)):
                if p > 0:
                    silence(inside_sentence())
                track.extend(synthesise(part, voice, tmp, stretch))
            sentences.append({"text": sentence, "start": round(start, 3),
                              "end": round(len(track) / RATE, 3)})
    silence(0.5)
    return {"track": track, "sentences": sentences, "segment_starts": starts}


if __name__ == "__main__":
    main()
