#!/usr/bin/env python3
"""Makes a long spoken video for the transcription and import benchmarks: the
manual pages' sentences (make_choi_set.py) read by espeak-ng in four voices
that take turns by paragraph, with the pauses of a talk (the voice's own
between sentences, 0.8-2.5 s between paragraphs), over a small moving test
picture. The same arguments give the same file.

Writes OUT (an .mp4 with AAC sound) unless it exists already, and OUT's
16 kHz mono WAV beside it (OUT with .wav) for the recogniser's own tool.

Usage: make_spoken_hour.py OUT [--minutes M] [--seed S]
"""

import argparse
import array
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "segmentation"))
import make_choi_set  # noqa: E402

RATE = 16000
VOICES = ["en-us", "en-gb", "en-gb-scotland", "en-029"]


def spoken(text, voice, speed, tmp):
    wav = os.path.join(tmp, "p.wav")
    subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-w", wav, text], check=True)
    raw = os.path.join(tmp, "p.raw")
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav, "-ac", "1",
                    "-ar", str(RATE), "-f", "s16le", raw], check=True)
    samples = array.array("h")
    with open(raw, "rb") as f:
        samples.frombytes(f.read())
    return samples


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--seed", type=int, default=75)
    args = parser.parse_args()
    wav = os.path.splitext(args.out)[0] + ".wav"
    if os.path.exists(args.out) and os.path.exists(wav):
        return
    rng = random.Random(args.seed)
    documents = make_choi_set.documents_of_pages()
    track = array.array("h")
    want = int(args.minutes * 60 * RATE)
    with tempfile.TemporaryDirectory() as tmp:
        n = 0
        while len(track) < want:
            doc = documents[rng.randrange(len(documents))]
            first = rng.randrange(max(1, len(doc) - 6))
            paragraph = " ".join(doc[first:first + rng.randint(3, 7)])
            track.extend([0] * int(rng.uniform(0.8, 2.5) * RATE))
            track.extend(spoken(paragraph, VOICES[n % len(VOICES)], rng.randint(150, 185), tmp))
            n += 1
        del track[want:]
        raw = os.path.join(tmp, "track.raw")
        with open(raw, "wb") as f:
            track.tofile(f)
        partial = args.out + ".part.mp4"
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "s16le", "-ar", str(RATE),
                        "-ac", "1", "-i", raw, wav + ".part.wav"], check=True)
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        f"testsrc2=size=320x180:rate=5:duration={args.minutes * 60}", "-i", wav + ".part.wav",
                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                        "-b:a", "96k", "-shortest", partial], check=True)
        os.replace(wav + ".part.wav", wav)
        os.replace(partial, args.out)


if __name__ == "__main__":
    main()
