"""The clip editor's last three steps in one run of the real window, signed
in from the start, on a spoken clip placed on disk. Template: a preset card
applied marks the card active, changes the format's slot in params.json and
restyles the subtitle chip of the preview's overlay page. Add elements: the
watermark switched on and given a text shows in the overlay page and, at X
level, over the paused video. Subtitles: translated into Spanish, which the
editor then shows. Download & Share: a caption generated from a scripted
reply, a 9:16 render followed through its three phase texts to its export
(1080x1920 by ffprobe), whose burned-in words, read back, are the Spanish
ones and whose row says "Spanish"; with the original shown again, a
re-render in English that moves the first export under "Past renders" as
"9:16 · Spanish", and a publish via Zernio to a seeded account with the dialog
whole on the X screen; then "Publish to X" on the same export opens the
composer with it as its clip, uploaded once as the composer opens, posted
with its key and the key stamped on the export's record; "Save a copy…" on
it opens the toolkit's save dialog, and the name typed there gets a whole
copy. Each step is photographed at 900x600 and 1920x1080.

Each part is a function of the shared `Run`; the parts run in PARTS order in
one application start, so a later step's part is appended after these."""

import datetime
import json
import os
import subprocess
import time
from dataclasses import dataclass

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.common.action_chains import ActionChains

from burned_text import burned_words, words_of
from conftest import screen_shows_page, write_session
from inline_text import split_sentences
from import_support import read_json, wait_for, write_json
from test_clips import clip_card
from test_editor import place_clip, play_text
from test_library import painted
from test_metadata import place_spoken_video
from test_player import grab_screen, key_frame_every_second, page_origin, write_scene_report
from test_sidebar import row

SUPPORT = os.path.join("Library", "Application Support", "Tessarvolde")
PRESET_ID, PRESET_NAME = "neon", "Neon Blue"
PRESET_RGB = "rgb(79, 195, 247)"
WATERMARK = "@parkwalks"
EMAIL = "ana@example.org"
CAPTION = "Sunny walks make the best clips.\n#park #sunday"
X_ACCOUNT = {"id": "x-park", "x_username": "parkwalks", "x_name": "Park Walks"}
ZERNIO_ACCOUNT = {"id": "z-park", "platform": "tiktok", "username": "parkwalks", "displayName": "Park Walks"}


@dataclass
class Run:
    driver: object
    backend: object
    app_env: dict
    home: str
    workspace: str
    clip_folder: str

    @property
    def params_path(self):
        return os.path.join(self.clip_folder, "params.json")

    def params(self):
        """params.json, or none before the first edit writes it."""
        return read_json(self.params_path) if os.path.exists(self.params_path) else None

    def slot(self, kind):
        """The current format's slot of `kind` ("subtitles", "watermarks")."""
        p = self.params()
        return p[kind][p["format"].lower()] if p else None


def signed_in_workspace(home, backend):
    """A session of this device and a current workspace, on disk before the
    window opens: the workspace's folder."""
    write_session(home, backend)
    workspace = os.path.join(home, SUPPORT, "workspaces", "5d0c2a8e-7f31-4c55-9a9e-3b1f0c7d2e41")
    write_json(os.path.join(workspace, "workspace.json"), {"name": "My workspace"})
    write_json(os.path.join(home, SUPPORT, "user-preferences.json"),
               {"current_workspace": os.path.basename(workspace)})
    return workspace


@pytest.fixture
def placed(home, backend):
    """A session of this device, a current workspace and a clip of a spoken
    video in it, all on disk before the window opens."""
    workspace = signed_in_workspace(home, backend)
    folder, video = place_spoken_video(workspace, "Park day")
    # The language the transcription recorded, which an untranslated export names.
    info = read_json(os.path.join(folder, "info.json"))
    write_json(os.path.join(folder, "info.json"), {**info, "language": "en"})
    key_frame_every_second(video)
    write_scene_report(video)
    # Ten words, three seconds: the two renders below cost half what the
    # editor's twenty-word clip would, and each still has lines to show.
    _, clip_folder = place_clip(workspace, os.path.basename(folder), words=10)
    return workspace, clip_folder


@pytest.fixture
def app_env(app_env, placed):
    # The save dialog is the toolkit's own, driven by the X keyboard.
    return {**app_env, "TESSARVOLDE_AUTOMATION_TOOLKIT_DIALOGS": "1"}


def local_time(stamp):
    """An export's UTC stamp as the program shows it: local date and time."""
    moment = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)
    return moment.astimezone().strftime("%Y-%m-%d %H:%M")


def text(e):
    return e.get_attribute("textContent")


def in_overlay_page(driver, script):
    """Runs `script` (a function body given `doc`) against the preview's
    overlay page document."""
    return driver.execute_script(
        "const f = document.querySelector('#overlay-iframe');"
        "const doc = f && f.contentDocument; if (!doc) return null;" + script)


def open_step(driver, label):
    [b for b in driver.find_elements(By.CSS_SELECTOR, ".editor-nav-item")
     if text(b.find_element(By.CSS_SELECTOR, ".editor-nav-label")) == label][0].click()


def photograph(run, name):
    for size in ((900, 600), (1920, 1080)):
        run.driver.set_window_size(*size)
        painted(run.driver, f"{name}-{size[0]}")
    run.driver.set_window_size(1500, 950)


def template_part(run):
    driver = run.driver
    open_step(driver, "Template")
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".sub-style-list .sub-style-card"), 30,
             "the style cards")
    assert run.params() is None or run.slot("subtitles")["style"] != PRESET_ID
    card = driver.find_element(By.CSS_SELECTOR, f".sub-style-card[title='{PRESET_NAME}']")
    card.click()
    wait_for(lambda: "active" in driver.find_element(
        By.CSS_SELECTOR, f".sub-style-card[title='{PRESET_NAME}']").get_attribute("class"), 15,
        "the card marked active")
    assert len(driver.find_elements(By.CSS_SELECTOR, ".sub-style-card.active")) == 1
    wait_for(lambda: run.params() and run.slot("subtitles")["style"] == PRESET_ID, 15,
             "the slot in params.json")
    assert run.slot("subtitles")["text_color"] == "#4FC3F7"
    assert run.slot("subtitles")["enabled"] is True
    # The preview's overlay page draws the chip in the preset's colour
    # whenever a line shows; a clip that played to its end starts again.
    def chip_colour():
        if play_text(driver) == "▶":
            driver.find_element(By.CSS_SELECTOR, ".editor-transport button[title='Restart clip']").click()
        return in_overlay_page(driver, "const c = doc.querySelector('#sub-chip');"
                                       "return c ? getComputedStyle(c).color : null;")

    wait_for(lambda: chip_colour() == PRESET_RGB, 30, "the chip restyled in the overlay page")
    photograph(run, "clip-steps-1-template")

    # The style editor on the applied look, then back to the cards.
    driver.find_element(By.CSS_SELECTOR, ".sub-style-card.active .sub-style-badge[title='Edit style']").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".sub-style-editor .sub-style-tabs"), 15,
             "the style editor")
    photograph(run, "clip-steps-1-style-editor")
    driver.find_element(By.CSS_SELECTOR, ".sub-style-back-btn").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".sub-style-list"), 15, "the cards again")


def watermark_rect(driver):
    """The watermark's box on the page (the iframe's offset added)."""
    return in_overlay_page(
        driver,
        "const w = doc.querySelector('.overlay-watermark'); if (!w) return null;"
        "const at = document.querySelector('#overlay-iframe').getBoundingClientRect();"
        "const r = w.getBoundingClientRect();"
        "return [at.left + r.left, at.top + r.top, r.width, r.height];")


def brightness_in(grab, origin, box):
    width, rgb = grab
    left, top, w, h = box
    values = []
    for y in range(int(origin[1] + top), int(origin[1] + top + h)):
        for x in range(int(origin[0] + left), int(origin[0] + left + w)):
            at = (y * width + x) * 3
            values.append(sum(rgb[at:at + 3]) / 3)
    return values


def assets_part(run):
    driver = run.driver
    # Paused, so the frame under the watermark stays the same between grabs.
    if play_text(driver) == "❚❚":
        driver.find_element(By.CSS_SELECTOR, ".editor-transport button.icon").click()
        wait_for(lambda: play_text(driver) == "▶", 15, "the preview paused")
    open_step(driver, "Add elements")
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".editor-step h4"), 30, "the Assets step")
    fmt_slot = run.params()["format"].lower()
    box = driver.find_element(By.XPATH, "//label[contains(., 'Enable watermark')]/input")
    origin = page_origin(driver)
    before = grab_screen("clip-steps-2-before-watermark-screen")

    box.click()
    wait_for(lambda: run.params()["watermarks"][fmt_slot]["enabled"] is True, 15, "the watermark on")
    field = driver.find_element(By.XPATH, "//div[@class='field'][label[text()='Text']]/input")
    field.clear()
    field.send_keys(WATERMARK, Keys.TAB)
    wait_for(lambda: run.params()["watermarks"][fmt_slot]["text"] == WATERMARK, 15, "the text saved")
    others = [s for s in ("horizontal", "vertical", "square") if s != fmt_slot]
    assert all(not run.params()["watermarks"][s]["enabled"] for s in others)
    wait_for(lambda: in_overlay_page(
        driver, "const w = doc.querySelector('.overlay-watermark'); return w && w.textContent;")
        == WATERMARK, 15, "the watermark in the overlay page")

    # At X level the text shows over the video: within its box, light pixels
    # that the grab before did not have.
    rect = watermark_rect(driver)
    assert rect and rect[2] > 10, rect

    def lit():
        after = grab_screen("clip-steps-2-watermark-screen")
        was = brightness_in(before, origin, rect)
        now = brightness_in(after, origin, rect)
        return sum(1 for a, b in zip(was, now) if b - a > 60 and b > 150)

    wait_for(lambda: lit() >= 15, 20, "the watermark's letters over the video")
    photograph(run, "clip-steps-2-assets")


def translate_bar_labels(driver):
    return [text(e) for e in driver.find_elements(By.CSS_SELECTOR, ".subtitles-translate-bar .dd-trigger-label")]


def translate_part(run):
    """Subtitles: Translate into Spanish, which the editor then shows."""
    driver = run.driver
    open_step(driver, "Subtitles")
    wait_for(lambda: translate_bar_labels(driver)[:2] == ["Original", "Spanish"], 30, "the translate bar")
    driver.find_element(By.CSS_SELECTOR, ".subtitles-translate-bar button.primary").click()
    wait_for(lambda: os.path.exists(os.path.join(run.clip_folder, "subtitles-es.json"))
             and translate_bar_labels(driver)[0] == "Spanish (es)", 120, "the Spanish subtitles shown")


def export_speaks(run, record, language):
    """The words burned into an export are those of `language`'s subtitles
    ("es", or None for the untranslated file), none of the other file's."""
    spanish = words_of(read_json(os.path.join(run.clip_folder, "subtitles-es.json")))
    english = words_of(read_json(os.path.join(run.clip_folder, "subtitles.json")))
    ours, theirs = (spanish, english) if language == "es" else (english, spanish)
    # Words only one file has, in letters the reader's English model knows.
    own = {w for w in ours - theirs if len(w) >= 3 and w.isascii()}
    other = {w for w in theirs - ours if len(w) >= 3 and w.isascii()}
    read = burned_words(os.path.join(run.workspace, record["path"]), f"clip-steps-3-burned-{language or 'en'}")
    assert len(read & own) * 3 >= len(own) * 2 and not read & other, (sorted(read), sorted(own), sorted(other))


def share_row(driver, title):
    return [r for r in driver.find_elements(By.CSS_SELECTOR, ".share-row")
            if text(r.find_element(By.CSS_SELECTOR, ".share-row-title")) == title][0]


def row_button(driver, title, label):
    return [b for b in share_row(driver, title).find_elements(By.CSS_SELECTOR, "button") if text(b) == label][0]


def exports(run):
    path = os.path.join(run.clip_folder, "exports.json")
    return read_json(path)["exports"] if os.path.exists(path) else []


def probe_size(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=width,height", "-of", "json", path], check=True, capture_output=True,
                         timeout=30).stdout
    stream = json.loads(out)["streams"][0]
    return stream["width"], stream["height"]


def requests_to(run, method, path=None):
    return [r for r in run.backend.get_json("/_control/requests")
            if r["method"] == method and (path is None or r["path"] == path)]


# Every text the vertical row's status line shows, from before the click on.
WATCH_STATUS = """
window.__shareStatuses = [];
const note = () => {
  const row = [...document.querySelectorAll('.share-row')]
      .find((r) => r.querySelector('.share-row-title').textContent === '9:16 vertical');
  const line = row && row.querySelector('.share-row-status');
  const t = line ? line.textContent : '';
  const seen = window.__shareStatuses;
  if (t && seen[seen.length - 1] !== t) seen.push(t);
};
new MutationObserver(note).observe(document.body,
    { subtree: true, childList: true, characterData: true, attributes: true });
"""


def share_part(run):
    driver, backend = run.driver, run.backend
    backend.post_json("/_control/social", {"email": EMAIL, "workspace_uuid": os.path.basename(run.workspace),
                                           "zernio_accounts": [ZERNIO_ACCOUNT]})
    backend.post_json("/_control/llm-script", {"feature": "clip-post-text", "content": "\n" + CAPTION + "\n\n"})
    open_step(driver, "Download & Share")
    wait_for(lambda: len(driver.find_elements(By.CSS_SELECTOR, ".share-row")) == 3, 30, "the format rows")

    [b for b in driver.find_elements(By.CSS_SELECTOR, ".share-post-actions button") if text(b) == "✦ Generate"][0].click()
    wait_for(lambda: driver.find_element(By.CSS_SELECTOR, ".share-post-textarea").get_property("value") == CAPTION,
             30, "the generated caption")
    wait_for(lambda: run.params()["post_text"] == CAPTION, 15, "the caption saved")

    driver.execute_script(WATCH_STATUS)
    row_button(driver, "9:16 vertical", "Render").click()
    wait_for(lambda: share_row(driver, "9:16 vertical").find_elements(By.CSS_SELECTOR, ".share-row-exported"),
             180, "the 9:16 export")
    seen = driver.execute_script("return window.__shareStatuses;")
    phases = [next((i for i, t in enumerate(seen) if t.startswith(p)), None)
              for p in ("Cutting clip…", "Rendering overlay…", "Merging…")]
    assert None not in phases and phases == sorted(phases), seen
    # Spanish on screen since the Subtitles step: the export speaks Spanish
    # and its row says so.
    [first] = exports(run)
    assert first["format"] == "Vertical" and first["language"] == "es"
    first_file = os.path.join(run.workspace, first["path"])
    assert probe_size(first_file) == (1080, 1920)
    exported = lambda: driver.execute_script(
        "return [...document.querySelectorAll('.share-row')].find((r) =>"
        " r.querySelector('.share-row-title').textContent === '9:16 vertical')"
        ".querySelector('.share-row-exported').innerText")
    assert exported() == "Exported " + local_time(first["exported_at"]) + " · Spanish"
    export_speaks(run, first, "es")
    photograph(run, "clip-steps-3-share")

    # Back to the original in Subtitles: the re-render speaks English, and
    # the Spanish export, now a past render, keeps its language.
    open_step(driver, "Subtitles")
    wait_for(lambda: translate_bar_labels(driver)[:1] == ["Original"], 30, "the original shown")
    open_step(driver, "Download & Share")
    wait_for(lambda: len(driver.find_elements(By.CSS_SELECTOR, ".share-row")) == 3, 30, "the format rows again")
    row_button(driver, "9:16 vertical", "Re-render").click()
    wait_for(lambda: len(exports(run)) == 2, 180, "the second export recorded")
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".share-history-row"), 30, "the past render")
    [past] = driver.find_elements(By.CSS_SELECTOR, ".share-history-row")
    assert past.find_element(By.CSS_SELECTOR, ".share-history-format").get_property("innerText") == "9:16 · Spanish"
    assert text(past.find_element(By.CSS_SELECTOR, ".share-history-date")) == local_time(first["exported_at"])
    second = exports(run)[1]
    assert second["path"] != first["path"] and os.path.exists(first_file)
    assert second["language"] == "en"
    wait_for(lambda: exported() == "Exported " + local_time(second["exported_at"]) + " · English", 30,
             "the row's English export")
    export_speaks(run, second, None)
    assert split_sentences(driver) == []
    photograph(run, "clip-steps-3-past-render")

    row_button(driver, "9:16 vertical", "Publish via Zernio").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".zernio-account-list input"), 30, "the Zernio accounts")
    assert driver.find_element(By.CSS_SELECTOR, ".publish-modal .post-textarea").get_property("value") == CAPTION
    driver.find_element(By.CSS_SELECTOR, ".zernio-account-list input").click()
    posted = lambda: [p for p in driver.find_elements(By.CSS_SELECTOR, ".publish-modal p")
                      if text(p).startswith("✓ Posted.")]
    [b for b in driver.find_elements(By.CSS_SELECTOR, ".publish-modal button") if text(b) == "Post"][0].click()
    wait_for(posted, 60, "the post")
    assert requests_to(run, "POST", "/api/zernio/upload-url")
    # The sync worker uploads workspace files too: the clip's is the one
    # under the Zernio media keys, and the publish names the same object.
    [put] = [r for r in requests_to(run, "PUT") if "/zernio-media/" in r["path"]]
    [publish] = requests_to(run, "POST", "/api/zernio/publish")
    body = json.loads(publish["body"])
    assert body["targets"] == [{"platform": "tiktok", "account_id": "z-park"}]
    assert body["content"] == CAPTION
    assert put["path"].rsplit("/", 1)[1] in body["video_url"]
    uploaded = json.loads(requests_to(run, "POST", "/api/zernio/upload-url")[-1]["body"])
    assert uploaded["size"] == os.path.getsize(os.path.join(run.workspace, second["path"]))
    # The dialog over the preview: the native video gives way, so the X
    # screen shows the page, dialog and all.
    screen_shows_page(driver, "clip-steps-3-zernio")
    photograph(run, "clip-steps-3-zernio")


def clip_chip(driver):
    chips = driver.find_elements(By.CSS_SELECTOR, ".publish-modal .posts-img-chip")
    return text(chips[0]) if chips else ""


def publish_x_part(run):
    driver, backend = run.driver, run.backend
    # Once posted the dialog shows only its outcome: Escape closes it.
    ActionChains(driver).send_keys(Keys.ESCAPE).perform()
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".publish-modal"), 15, "the Zernio dialog closed")
    backend.post_json("/_control/social", {"email": EMAIL, "workspace_uuid": os.path.basename(run.workspace),
                                           "x_accounts": [X_ACCOUNT]})
    latest = exports(run)[-1]
    name = os.path.basename(latest["path"])

    row_button(driver, "9:16 vertical", "Publish to X").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".publish-modal .posts-textarea"), 30, "the composer")
    assert text(driver.find_element(By.CSS_SELECTOR, ".publish-modal .posts-title")) == "Publish clip"
    assert driver.find_element(By.CSS_SELECTOR, ".publish-modal .posts-textarea").get_property("value") == CAPTION
    # The 9:16 export previews upright: its own first frame, not the clip's
    # landscape cover.
    wait_for(lambda: driver.execute_script(
        "const i = document.querySelector('.publish-modal .post-preview-video-thumb');"
        "return !!i && i.complete && i.naturalWidth > 0 && i.naturalWidth < i.naturalHeight"), 30,
        "the preview in the export's own format")
    # Nothing clicked yet: opening the composer is what sends the clip up.
    wait_for(lambda: clip_chip(driver) == f"📹  {name} — ready", 120, "the clip uploaded")
    # The picker comes once the accounts are loaded, which may be after the upload.
    wait_for(lambda: [text(e) for e in driver.find_elements(By.CSS_SELECTOR, ".publish-modal .acct-picker-label")]
             == ["X · Park Walks (@parkwalks)"], 30, "the X account chosen")
    photograph(run, "clip-steps-4-publish-x")
    screen_shows_page(driver, "clip-steps-4-publish-x")

    driver.find_element(By.CSS_SELECTOR, ".publish-modal .posts-card > button.primary").click()
    wait_for(lambda: requests_to(run, "POST", "/api/x/post"), 60, "the X post")
    outcome = lambda: [e for e in driver.find_elements(By.CSS_SELECTOR, ".publish-modal .posts-status-ok")
                       if text(e).startswith("Posted ✓")]
    wait_for(outcome, 30, "the post's outcome")
    # The clip and the caption stay, but the same post is not one click away.
    assert not driver.find_element(By.CSS_SELECTOR, ".publish-modal .posts-card > button.primary").is_enabled()
    # One upload for the clip, at open, under the key the post names.
    [asked] = [json.loads(r["body"]) for r in requests_to(run, "POST", "/api/x/upload-url")]
    assert asked["content_type"] == "video/mp4"
    [put] = [r for r in requests_to(run, "PUT") if "/x-media/" in r["path"]]
    [post] = [json.loads(r["body"]) for r in requests_to(run, "POST", "/api/x/post")]
    assert post["x_account_id"] == X_ACCOUNT["id"]
    assert post["text"] == CAPTION
    assert "image_keys" not in post
    assert put["path"].endswith("/" + post["video_key"].rsplit("/", 1)[1])
    # The export's own record keeps where its cloud copy went.
    wait_for(lambda: exports(run)[-1].get("wasabi_key") == post["video_key"], 15, "the key on the export")
    assert len(exports(run)) == 2 and exports(run)[-1]["path"] == latest["path"]
    photograph(run, "clip-steps-4-posted-x")


def save_dialog():
    """The toolkit's save dialog, a window of its own: its X id, or None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Save a copy$"],
                           capture_output=True, text=True, timeout=30)
    ids = found.stdout.split()
    return ids[0] if ids else None


def in_save_dialog(window, *keys):
    """Keys typed into the save dialog as the user's keyboard would: the
    focus is given by hand, since no window manager gives it here."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window, *keys], check=True, timeout=30)


def save_copy_part(run):
    """"Save a copy…" opens the toolkit's save dialog over the window
    (photographed on the X screen at both sizes); a name typed into it gets a
    whole copy of the export, which stays where it was."""
    driver = run.driver
    ActionChains(driver).send_keys(Keys.ESCAPE).perform()
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".publish-modal"), 15, "the composer closed")
    latest = os.path.join(run.workspace, exports(run)[-1]["path"])
    target = os.path.join(run.home, "Saved clips", "park walk.mp4")
    os.makedirs(os.path.dirname(target))
    for size in ((900, 600), (1920, 1080)):
        driver.set_window_size(*size)
        row_button(driver, "9:16 vertical", "Save a copy…").click()
        window = wait_for(save_dialog, 30, "the save dialog")
        painted(driver, f"clip-steps-5-save-{size[0]}")
        grab_screen(f"clip-steps-5-save-{size[0]}-screen")
        if size[0] == 900:
            in_save_dialog(window, "key", "Escape")
            wait_for(lambda: save_dialog() is None, 30, "the save dialog cancelled")
            assert not os.listdir(os.path.dirname(target))
    # The name field holds the suggested name, selected: a typed path
    # replaces it.
    in_save_dialog(window, "key", "ctrl+a", "type", "--delay", "5", target)
    in_save_dialog(window, "key", "Return")
    wait_for(lambda: save_dialog() is None, 30, "the save dialog closed")
    with open(latest, "rb") as f:
        original = f.read()

    def whole_copy():
        if not os.path.exists(target):
            return False
        with open(target, "rb") as f:
            return f.read() == original
    wait_for(whole_copy, 60, "the whole copy where it was saved")
    assert sorted(os.listdir(os.path.dirname(target))) == ["park walk.mp4"]
    assert os.path.exists(latest)
    driver.set_window_size(1500, 950)


# The steps in the order they run; later steps append their parts.
PARTS = [template_part, assets_part, translate_part, share_part, publish_x_part, save_copy_part]


def test_clip_steps(driver, backend, app_env, home, placed):
    workspace, clip_folder = placed
    driver.set_window_size(1500, 950)
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".app .sidebar"), 60, "the signed-in window")
    row(driver, "Clips").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".scene-grid .clip-card-title"), 30, "the clip card")
    clip_card(driver, "Park walk").find_element(By.CSS_SELECTOR, ".clip-card-title").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".editor-root .editor-nav"), 30, "the editor")
    run = Run(driver, backend, app_env, home, workspace, clip_folder)
    for part in PARTS:
        part(run)
