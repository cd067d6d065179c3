"""The transcript view in the real window, signed in against the local
backend: a video of three spoken sentences with pauses between them, imported
through the import dialog, shows its words in paragraphs beside the picture;
a click on a word seeks the player; a search steps with Enter and
Shift+Enter; the speaker is renamed; words selected by a pointer drag (through
WebDriver and with the real X pointer) and two checked paragraphs each become a
clip that the Clips view lists; the transcript is exported in every format the
menu offers. In a common and in a small window the toolbar lies clear of the
other columns and the words run several a line; the page never scrolls while
the transcript follows seeks."""

import glob
import os
import re
import subprocess
import sys
import zipfile

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import queue_file_dialog_answers
from import_support import (clips_of, make_speech_video, pending_stages, read_json, transcript_of,
                            wait_for, words_heard_in_order)
from test_library import painted
from test_local_import import dialog_closed, open_import_dialog, workspace
from test_main_window import sign_in
from test_player import page_origin, picture_share, position, probe
from small_window import (SMALL, covered_controls, long_transcript_follows_seeks, resize,
                          words_per_line)
from test_sidebar import row

# Three sentences with pauses between them: the recogniser splits its
# utterances at the pauses, so the transcript has a paragraph per sentence.
SENTENCES = ("the weather was good today so we walked to the park and we had lunch near the water",
             "after that we went home and read a book about the history of the city",
             "then we cooked dinner with our friends and talked about the long summer")
NEEDLE = "the"


def texts(driver, selector):
    return driver.execute_script(
        "return [...document.querySelectorAll(arguments[0])].map(e => e.textContent)", selector)


def nav_to(driver, label):
    for b in driver.find_elements(By.CSS_SELECTOR, ".three-col-nav-item"):
        if b.find_element(By.CSS_SELECTOR, ".three-col-nav-label").get_attribute("textContent") == label:
            b.click()
            return
    raise AssertionError("no navigation item " + label)


def reading(driver, selector, text):
    """The element of `selector` whose text is `text`, or None."""
    for e in driver.find_elements(By.CSS_SELECTOR, selector):
        if e.get_attribute("textContent") == text:
            return e
    return None


def paragraph_ranges(driver):
    """The word indices of each paragraph as the view drew them."""
    return driver.execute_script(
        "return [...document.querySelectorAll('.transcript-list .transcript-para')].map(p =>"
        " [...p.querySelectorAll('.word')].map(w => Number(w.id.slice(2))))")


def counter(driver):
    """The search counter's text, or None when there is none."""
    spans = driver.find_elements(By.CSS_SELECTOR, ".transcript-search span")
    return spans[0].get_attribute("textContent") if spans else None


def current_mark(driver):
    marked = driver.find_elements(By.CSS_SELECTOR, ".transcript-list .is-current-search-match")
    return [m.get_attribute("id") for m in marked]


def expected_matches(words, needle):
    return [i for i, w in enumerate(words) if needle in w["w"].lower()]


def close_clip_editor(driver, wait, name):
    """Waits for the clip a creation opens, then goes back to the video it came
    from (Escape first lets go of the selection the transcript still holds)."""
    wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, ".three-col-nav"))
    painted(driver, name)
    for _ in range(3):
        if driver.find_elements(By.CSS_SELECTOR, ".three-col-nav"):
            break
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
        driver.execute_async_script("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".three-col-nav"))


def new_clips(ws, uid, known):
    return [c for c, _ in clips_of(ws, uid) if c["uuid"] not in known]


def clip_cards(driver):
    return texts(driver, ".scene-grid .clip-card-title")


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


# Every label the floating button shows from now on, in order.
WATCH_BUTTON_LABELS = """
window.__ctaLabels = [];
window.__ctaWatch = new MutationObserver(() => {
  const b = document.querySelector('.transcript-floating-cta');
  const label = b && b.textContent;
  if (label && window.__ctaLabels[window.__ctaLabels.length - 1] !== label) window.__ctaLabels.push(label);
});
window.__ctaWatch.observe(document.body, {childList: true, subtree: true, characterData: true});
"""


def words_across_a_line_break(driver, ranges):
    """The second word of a paragraph that wraps, and the second word of the
    line after its first: a drag between them goes down a line."""
    for r in ranges:
        tops = driver.execute_script(
            "return arguments[0].map(i => document.getElementById('w-' + i).getBoundingClientRect().top)", r)
        below = [i for i, top in zip(r, tops) if top > tops[1]]
        if len(below) >= 2:
            return r[1], below[1]
    raise AssertionError("no paragraph wraps: " + str(ranges))


def screen_point(driver, origin, element_id, share):
    """The X screen point `share` of the way across the element, at mid-height."""
    left, top, width, height = driver.execute_script(
        "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height];", element_id)
    return int(origin[0] + left + width * share), int(origin[1] + top + height / 2)


def drag_with_the_pointer(driver, origin, first, last):
    """Real X pointer events: pressed at the first word's left edge, moved in
    small steps with short pauses and a longer one half-way (a hand's
    hesitation, long enough for the page to draw), released a little inside
    the last word (whose text then is only partly selected)."""
    x0, y0 = screen_point(driver, origin, f"w-{first}", 0.02)
    x1, y1 = screen_point(driver, origin, f"w-{last}", 0.4)
    steps = 24
    moves = [arg for i in range(1, steps + 1)
             for arg in ("mousemove", str(x0 + (x1 - x0) * i // steps), str(y0 + (y1 - y0) * i // steps),
                         "sleep", "1" if i == steps // 2 else "0.04")]
    subprocess.run(["xdotool", "mousemove", str(x0), str(y0), "mousedown", "1", *moves, "mouseup", "1"],
                   check=True, timeout=60)


def click_with_the_pointer(driver, origin, selector):
    left, top, width, height = driver.execute_script(
        "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height];", selector)
    x, y = int(origin[0] + left + width / 2), int(origin[1] + top + height / 2)
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True, timeout=30)


def check_exports(files, title, paragraphs, speakers):
    """Each file holds the transcript in its format: a heading from the title,
    the paragraphs in order, a speaker's name before each paragraph where the
    speaker changes."""
    changes = [i == 0 or speakers[i] != speakers[i - 1] for i in range(len(paragraphs))]
    named = [f"[{who}] {p}" if new else p for p, who, new in zip(paragraphs, speakers, changes)]
    txt = read_text(files["txt"])
    assert txt.startswith(f"{title}\n{'=' * min(len(title), 60)}\n\n"), txt
    at = [txt.find(f"{who}:\n{p}\n\n" if new else f"\n\n{p}\n\n")
          for p, who, new in zip(paragraphs, speakers, changes)]
    assert -1 not in at and at == sorted(at), (paragraphs, txt)

    cue = r"(\d\d):(\d\d):(\d\d)[,.](\d{3}) --> (\d\d):(\d\d):(\d\d)[,.](\d{3})\n(.*)\n\n"
    srt = read_text(files["srt"])
    cues = re.findall(r"(\d+)\n" + cue.replace("[,.]", ","), srt)
    assert [int(c[0]) for c in cues] == list(range(1, len(paragraphs) + 1)), srt
    assert [c[-1] for c in cues] == named, srt
    vtt = read_text(files["vtt"])
    assert vtt.startswith("WEBVTT\n\n"), vtt
    vtt_cues = re.findall(cue.replace("[,.]", r"\."), vtt)
    assert [c[1:] for c in cues] == list(vtt_cues), (srt, vtt)
    # A cue's times lie after the first second of silence and in order.
    ms = [int(h) * 3600000 + int(m) * 60000 + int(s) * 1000 + int(f)
          for c in vtt_cues for h, m, s, f in (c[0:4], c[4:8])]
    assert ms[0] >= 900 and ms == sorted(ms), vtt

    md = read_text(files["md"])
    assert md.startswith(f"# {title}\n\n"), md
    at = [md.find(f"**{who}**: {p}\n\n" if new else f"\n\n{p}\n\n")
          for p, who, new in zip(paragraphs, speakers, changes)]
    assert -1 not in at and at == sorted(at), (paragraphs, md)

    subprocess.run([sys.executable, "-m", "zipfile", "-t", files["docx"]], check=True, timeout=30)
    with zipfile.ZipFile(files["docx"]) as z:
        assert z.namelist() == ["[Content_Types].xml", "_rels/.rels", "word/document.xml"], z.namelist()
        document = z.read("word/document.xml").decode()
    runs = re.findall(r'<w:t xml:space="preserve">([^<]*)</w:t>', document)
    body = [r for p, who, new in zip(paragraphs, speakers, changes) for r in ([who + ":"] if new else []) + [p]]
    assert runs[0] == title and runs[-len(body):] == body, runs


def test_transcript(driver, backend, app_env, home, tmp_path):
    wait = WebDriverWait(driver, 60)
    video_file = make_speech_video(os.path.join(str(tmp_path), "Park walk.mp4"), SENTENCES)
    driver.set_window_size(1500, 950)
    sign_in(driver, backend, app_env, wait)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .sidebar")))
    ws = workspace(home)

    # The import: the dialog closes once the copy is in, the stages follow.
    open_import_dialog(driver, wait)
    queue_file_dialog_answers(app_env, video_file)
    reading(driver, ".import-modal-card button", "Choose file…").click()
    wait.until(dialog_closed)
    folders = glob.glob(os.path.join(ws, "original-videos", "*"))
    assert len(folders) == 1, folders
    uid = os.path.basename(folders[0])
    video = os.path.join(folders[0], uid + ".mp4")
    info_path = os.path.join(folders[0], "info.json")
    wait_for(lambda: not pending_stages(read_json(info_path)), 240, "every import stage to be done")
    transcript = transcript_of(video)
    words = transcript["words"]
    spoken = " ".join(SENTENCES).split()
    assert words_heard_in_order(spoken, [w["w"] for w in words]) * 2 >= len(spoken), words
    assert len(transcript["paragraphs"]) >= 2, transcript["paragraphs"]
    auto_clips = clips_of(ws, uid)

    # Opened from the Videos pane, on the transcript: the spoken words, a
    # paragraph per utterance.
    row(driver, "Videos").click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".scene-grid .scene-card"))).click()
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".three-col-nav"))
    nav_to(driver, "Transcript")
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".transcript-list .word")))
    shown = [t.strip() for t in texts(driver, ".transcript-list .word")]
    assert shown == [w["w"] for w in words]
    ranges = paragraph_ranges(driver)
    assert len(ranges) == len(transcript["paragraphs"]) >= 2, ranges
    assert [i for r in ranges for i in r] == list(range(len(words))), ranges
    painted(driver, "transcript-1-view")
    # On the screen the native picture fills the player beside the words.
    origin = page_origin(driver)
    wait.until(lambda d: picture_share(d, origin, "transcript-1-view-screen") > 0.9)
    # A word of the last paragraph, clicked before anything played, moves the player to it.
    word = ranges[-1][2]
    driver.find_element(By.ID, f"w-{word}").click()
    wait.until(lambda d: abs(position(d) - words[word]["s"] / 1000) <= 1)

    # Search: the counter names the match, Enter steps on, Shift+Enter back.
    matches = expected_matches(words, NEEDLE)
    assert len(matches) >= 3, (matches, words)
    search = driver.find_element(By.CSS_SELECTOR, ".transcript-search-input")
    search.send_keys(NEEDLE)
    wait.until(lambda d: counter(d) == f"1 / {len(matches)}")
    wait.until(lambda d: current_mark(d) == [f"w-{matches[0]}"])
    marked = [int(e.get_attribute("id")[2:])
              for e in driver.find_elements(By.CSS_SELECTOR, ".transcript-list .search-match")]
    assert sorted(marked) == matches
    search.send_keys(Keys.ENTER)
    wait.until(lambda d: counter(d) == f"2 / {len(matches)}")
    wait.until(lambda d: current_mark(d) == [f"w-{matches[1]}"])
    search.send_keys(Keys.ENTER)
    wait.until(lambda d: current_mark(d) == [f"w-{matches[2]}"])
    painted(driver, "transcript-2-search")
    ActionChains(driver).key_down(Keys.SHIFT).send_keys_to_element(search, Keys.ENTER).key_up(Keys.SHIFT).perform()
    wait.until(lambda d: counter(d) == f"2 / {len(matches)}")
    wait.until(lambda d: current_mark(d) == [f"w-{matches[1]}"])
    search.send_keys(Keys.ESCAPE)
    wait.until(lambda d: counter(d) is None and not current_mark(d))

    # Renaming the speaker: every paragraph of that speaker and speakers.json.
    speakers = texts(driver, ".transcript-list .transcript-speaker")
    assert len(speakers) == len(ranges), speakers
    driver.find_element(By.CSS_SELECTOR, ".transcript-list .transcript-speaker").click()
    field = wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".transcript-speaker-edit")))
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys("Ana", Keys.ENTER)
    wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, ".transcript-speaker-edit"))
    renamed = texts(driver, ".transcript-list .transcript-speaker")
    assert renamed[0] == "Ana"
    assert [s == "Ana" for s in renamed] == [s == speakers[0] for s in speakers], (speakers, renamed)
    labels = read_json(os.path.join(folders[0], "metadata", "speakers.json"))["labels"]
    assert list(labels.values()) == ["Ana"], labels
    painted(driver, "transcript-3-speaker")

    # A pointer drag over words of the second paragraph: the floating button
    # counts them and makes a clip of exactly those words.
    first, last = ranges[1][1], ranges[1][min(4, len(ranges[1]) - 1)]
    ActionChains(driver).click_and_hold(driver.find_element(By.ID, f"w-{first}")).move_to_element(
        driver.find_element(By.ID, f"w-{last}")).release().perform()
    cta = wait.until(lambda d: reading(d, ".transcript-floating-cta", f"Create clip ({last - first + 1} words)"))
    painted(driver, "transcript-4-selection")
    cta.click()
    known = {c["uuid"] for c, _ in auto_clips}
    made = wait_for(lambda: new_clips(ws, uid, known), 60, "the clip of the selection")
    assert len(made) == 1, made
    clip = made[0]
    assert (clip["start_word"], clip["end_word"]) == (first, last), clip
    assert clip["start_ms"] == words[first]["s"], (clip, words[first])
    assert clip["text"].split() == [w["w"] for w in words[first:last + 1]], clip
    close_clip_editor(driver, wait, "transcript-5-clip-opened")

    # The same with the real pointer, as a hand moves it: pressed at the left
    # edge of a word, dragged slowly down onto the next line with a pause on
    # the way, released inside a word there. The button shows up once, counting
    # the words the drag went over (never a count of half the drag, nor in the
    # drag's way), and makes exactly those words a clip when clicked.
    nav_to(driver, "Transcript")
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".transcript-list .word")
               and not d.find_elements(By.CSS_SELECTOR, ".transcript-floating-cta"))
    first, last = words_across_a_line_break(driver, ranges)
    known.add(clip["uuid"])
    counted = f"Create clip ({last - first + 1} words)"
    driver.execute_script(WATCH_BUTTON_LABELS)
    drag_with_the_pointer(driver, origin, first, last)
    wait.until(lambda d: reading(d, ".transcript-floating-cta", counted))
    painted(driver, "transcript-5a-pointer-selection")
    click_with_the_pointer(driver, origin, ".transcript-floating-cta")
    made = wait_for(lambda: new_clips(ws, uid, known), 60, "the clip of the pointer's selection")
    assert driver.execute_script("window.__ctaWatch.disconnect(); return window.__ctaLabels") == [counted]
    assert len(made) == 1, made
    assert (made[0]["start_word"], made[0]["end_word"]) == (first, last), (made[0], first, last)
    assert made[0]["text"].split() == [w["w"] for w in words[first:last + 1]], made[0]
    pointer_clip = made[0]
    close_clip_editor(driver, wait, "transcript-5b-pointer-clip-opened")

    # The Clips view lists them beside the clips the import made.
    nav_to(driver, "Clips")
    wait.until(lambda d: len(clip_cards(d)) == len(auto_clips) + 2)
    clip = read_json(glob.glob(os.path.join(ws, "**", clip["uuid"], "clip.json"), recursive=True)[0])
    assert clip.get("title", clip["text"]) in clip_cards(driver), (clip, clip_cards(driver))
    painted(driver, "transcript-6-clips")

    # Two checked paragraphs make one clip from the first word of the one to
    # the last word of the other.
    nav_to(driver, "Transcript")
    boxes = wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".transcript-para-checkbox"))
    boxes[0].click()
    boxes[1].click()
    make = wait.until(lambda d: reading(d, ".scenes-toolbar button.primary", "Create clip from 2 paragraphs"))
    assert len(driver.find_elements(By.CSS_SELECTOR, ".transcript-para.is-selected")) == 2
    painted(driver, "transcript-7-checked")
    make.click()
    known.add(pointer_clip["uuid"])
    made = wait_for(lambda: new_clips(ws, uid, known), 60, "the clip of the paragraphs")
    assert len(made) == 1, made
    assert (made[0]["start_word"], made[0]["end_word"]) == (ranges[0][0], ranges[1][-1]), made[0]
    assert made[0]["start_ms"] == words[ranges[0][0]]["s"], made[0]
    close_clip_editor(driver, wait, "transcript-8-paragraph-clip-opened")
    nav_to(driver, "Clips")
    wait.until(lambda d: len(clip_cards(d)) == len(auto_clips) + 3)

    # Every format the export menu offers, into ~/Downloads.
    nav_to(driver, "Transcript")
    wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, ".transcript-para.is-selected"))
    trigger = wait.until(EC.element_to_be_clickable((By.CSS_SELECTOR, ".transcript-export-slot .dd-trigger")))
    trigger.click()
    offered = wait.until(lambda d: texts(d, ".transcript-export-slot .dd-item .dd-item-label"))
    driver.find_element(By.CSS_SELECTOR, ".transcript-export-slot .dd-backdrop").click()
    stem = re.sub(r"[^\w \-]", "_", read_json(info_path)["title"])
    downloads = os.path.join(home, "Downloads")
    exported = {}
    for label in offered[1:]:  # the first entry only names the menu
        driver.find_element(By.CSS_SELECTOR, ".transcript-export-slot .dd-trigger").click()
        wait.until(lambda d: reading(d, ".transcript-export-slot .dd-item", label)).click()
        status = wait.until(lambda d: [t for t in texts(d, ".scenes-toolbar .clip-status")
                                       if t.startswith("Exported transcript to ")
                                       and t[len("Exported transcript to "):] not in exported.values()])
        name = status[0][len("Exported transcript to "):]
        exported[os.path.splitext(name)[1][1:]] = name
    painted(driver, "transcript-9-exported")
    assert sorted(exported) == ["docx", "md", "srt", "txt", "vtt"], exported
    assert all(name == f"{stem}.{ext}" for ext, name in exported.items()), (stem, exported)
    check_exports({ext: os.path.join(downloads, name) for ext, name in exported.items()},
                  read_json(info_path)["title"], [" ".join(words[i]["w"] for i in r) for r in ranges if r],
                  [who for r, who in zip(ranges, renamed) if r])

    # A common and a small window: the middle column keeps its toolbar clear
    # of the player and the rail, and several words a line.
    for size in ((1280, 800), SMALL):
        resize(driver, size)
        assert covered_controls(driver, ".side-area .scenes-toolbar") == [], size
        assert words_per_line(driver) >= 3, (size, words_per_line(driver))
        painted(driver, f"transcript-10-{size[0]}x{size[1]}")
    # The page never scrolls while the transcript follows seeks through a long one.
    long_transcript_follows_seeks(driver, video, probe(video)[0])
    painted(driver, "transcript-11-small-window-seeked")
