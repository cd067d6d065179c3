"""The video pages in a small window, the size a window keeps where no window
manager places it (about 900×600): the page itself never scrolls, only its
panels do, even when the transcript follows a seek deep into a long
transcript; no column covers the controls of another; the transcript keeps
several words a line."""

import glob
import os

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

from import_support import SPOKEN, wait_for, write_json

SMALL = (900, 600)

# The controls a user clicks, and whether the point at each one's centre
# reaches it. Only the part of a control its scrolling panels show counts;
# a panel may hide a control above or below, never cut one across its width.
_COVERED_JS = """
const scope = document.querySelector(arguments[0]);
if (!scope) return ['no ' + arguments[0]];
const name = (e) => e ? e.tagName.toLowerCase() + (e.className && typeof e.className === 'string'
    ? '.' + e.className.trim().split(/\\s+/).join('.') : '') : 'nothing';
const shown = (e) => {
  let r = e.getBoundingClientRect();
  let top = Math.max(r.top, 0), bottom = Math.min(r.bottom, innerHeight);
  let left = Math.max(r.left, 0), right = Math.min(r.right, innerWidth);
  for (let p = e.parentElement; p && p !== document.body; p = p.parentElement) {
    const s = getComputedStyle(p);
    if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
    const b = p.getBoundingClientRect();
    top = Math.max(top, b.top); bottom = Math.min(bottom, b.bottom);
    left = Math.max(left, b.left); right = Math.min(right, b.right);
  }
  if (right - left < 1 || bottom - top < 1) return null;
  return [(left + right) / 2, (top + bottom) / 2, right - left < r.width - 1];
};
const covered = [];
let checked = 0;
for (const e of scope.querySelectorAll('button, input, textarea, select, .dd-trigger, [role=button]')) {
  const at = shown(e);
  if (!at) continue;
  checked++;
  if (at[2]) covered.push(name(e) + ' cut across');
  const hit = document.elementFromPoint(at[0], at[1]);
  if (!hit || !(hit === e || e.contains(hit)))
    covered.push(name(e) + ' under ' + name(hit));
}
return checked ? covered : ['no control shown in ' + arguments[0]];
"""


def covered_controls(driver, scope):
    """The controls in `scope` that something else covers at their centre or
    that a panel cuts across (or what is wrong when there is none to check)."""
    return driver.execute_script(_COVERED_JS, scope)


# The words of each full line of the first paragraph (its last line may be short).
_WORDS_PER_LINE_JS = """
const para = document.querySelector('.transcript-list .transcript-para');
if (!para) return [];
const lines = new Map();
for (const w of para.querySelectorAll('.word')) {
  const top = Math.round(w.getBoundingClientRect().top);
  lines.set(top, (lines.get(top) || 0) + 1);
}
return [...lines.values()].slice(0, -1);
"""


def words_per_line(driver):
    lines = driver.execute_script(_WORDS_PER_LINE_JS)
    return sum(lines) / len(lines) if lines else 0


def page_scroll(driver):
    """How far the page itself is scrolled, as the body, the root and the
    document's scrolling element each say."""
    return driver.execute_script(
        "return [document.body.scrollTop, document.documentElement.scrollTop,"
        " document.scrollingElement.scrollTop, window.scrollY]")


def write_long_transcript(video, duration_secs, paragraphs=8, words_each=40):
    """Replaces the video's transcript with one of many paragraphs spread over
    the whole video, by two speakers in turn: far more than a small window's
    list shows."""
    found = glob.glob(os.path.join(os.path.dirname(video), "**", "transcript.json"), recursive=True)
    path = found[0] if found else os.path.join(os.path.dirname(video), "metadata", "transcript.json")
    spoken = SPOKEN.split()
    count = paragraphs * words_each
    step = (duration_secs * 1000 - 1000) / count
    words = [{"s": int(1000 + i * step), "e": int(1000 + (i + 1) * step) - 5, "w": spoken[i % len(spoken)],
              "sp": "AB"[i // words_each % 2]} for i in range(count)]
    paras = []
    for p in range(paragraphs):
        mine = words[p * words_each:(p + 1) * words_each]
        paras.append({"text": " ".join(w["w"] for w in mine), "start": mine[0]["s"], "end": mine[-1]["e"],
                      "speaker": mine[0]["sp"]})
    write_json(path, {"text": " ".join(w["w"] for w in words), "language_code": "en", "words": words,
                      "paragraphs": paras})


_LIST_STATE_JS = """
const list = document.querySelector('.transcript-list');
const word = document.querySelector('.transcript-list .word.active');
if (!list) return null;
const l = list.getBoundingClientRect();
const w = word ? word.getBoundingClientRect() : null;
return [list.scrollTop, !!w && w.top >= l.top && w.bottom <= l.bottom, word ? word.id : null];
"""


def seeks_keep_the_page_still(driver, duration_secs, fractions=(0.6, 0.9)):
    """Seeks the player by its strip to each fraction of the video while the
    transcript is shown: each time the transcript's list moves to the spoken
    word, and the page never scrolls (sampled all along)."""
    from test_player import position  # the player scenario imports this module

    strip = driver.find_element(By.CSS_SELECTOR, ".player-area .video-progress.scrubber-strip")
    seen = []
    for fraction in fractions:
        before = driver.execute_script(_LIST_STATE_JS)
        assert before is not None, "no transcript list"
        # (up or down: where the player stood before depends on the scenario)
        width = strip.rect["width"]
        ActionChains(driver).move_to_element_with_offset(strip, int(width * (fraction - 0.5)), 0).click().perform()

        def moved():
            seen.append(page_scroll(driver))
            state = driver.execute_script(_LIST_STATE_JS)
            return (abs(position(driver) - duration_secs * fraction) <= 1.5 and state[1]
                    and abs(state[0] - before[0]) > 20)
        wait_for(moved, 30, f"the transcript to follow a seek to {fraction:.0%}", step=0.05)
    assert all(s == [0, 0, 0, 0] for s in seen), [s for s in seen if s != [0, 0, 0, 0]][:5]


def resize(driver, size):
    """The window at `size`, once the page has laid itself out for it."""
    driver.set_window_size(*size)
    wait_for(lambda: driver.execute_script("return [innerWidth, innerHeight]") == list(size), 20,
             f"the page at {size[0]}×{size[1]}")
    driver.execute_async_script(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))")


def long_transcript_follows_seeks(driver, video, duration_secs):
    """Gives the open video a long transcript, shows it, and seeks through it
    (see seeks_keep_the_page_still)."""
    from test_transcript import nav_to  # that scenario imports this module

    write_long_transcript(video, duration_secs)
    nav_to(driver, "Clips")  # and back: the view reads the new file
    nav_to(driver, "Transcript")
    # Only the paragraphs around the view are in the page: the long transcript
    # is there once its first paragraph shows its words.
    first = SPOKEN.split()[0]
    wait_for(lambda: driver.execute_script(
        "const p = document.querySelector('.transcript-list .transcript-para');"
        "return p ? [p.querySelectorAll('.word').length, p.querySelector('.word').textContent.trim()] : null")
        == [40, first], 30, "the long transcript")
    seeks_keep_the_page_still(driver, duration_secs)
