"""The words burned into a rendered video, read back from its pictures: the
lower half of a frame every half second, stacked into one picture that
tesseract reads in one run. Made for light words on a dark clip."""

import json
import os
import re
import subprocess


def duration_of(video):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "json", video],
                         check=True, capture_output=True, text=True, timeout=60).stdout
    return float(json.loads(out)["format"]["duration"])


def burned_words(video, name):
    """The lower-cased words read in the video's lower half, as a set. The
    picture read is kept among the screenshots as `name`."""
    frames = max(1, int(duration_of(video) * 2))
    sheet = os.path.join(os.environ["TV_E2E_SCREENSHOTS"], name + ".png")
    # Black on white for the reader: whatever is lit (the words, the spoken
    # one white and the others grey) black, the dark chip and picture white.
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", video, "-vf",
                    f"fps=2,crop=iw:ih/2:0:ih/2,scale=iw/2:-2,format=gray,lut=y='if(gt(val,70),0,255)',"
                    f"tile=1x{frames}", "-frames:v", "1", sheet], check=True, timeout=120)
    # One thread: the reader's own threads only fight the window's on a
    # loaded machine.
    read = subprocess.run(["tesseract", sheet, "stdout", "--psm", "4", "-l", "eng"], check=True,
                          capture_output=True, text=True, timeout=120,
                          env={**os.environ, "OMP_THREAD_LIMIT": "1"}).stdout
    return set(re.findall(r"[^\W\d_]{2,}", read.lower()))


def words_of(subtitles):
    """The shown words of a subtitles file, lower-cased."""
    return {w["text"].lower().strip(".,;:!?¿¡\"'") for line in subtitles["lines"] for w in line["words"]
            if not w.get("hidden")}
