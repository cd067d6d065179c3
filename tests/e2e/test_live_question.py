"""A live broadcast pasted into the import dialog, signed in against the local
backend: the download finds the stream live and asks how much to capture;
the question names the broadcast, "First hour" and "Download" answer it and
the capture starts into the new video's folder."""

import os
import subprocess

from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from import_support import LinkServer, wait_for
from test_local_import import open_import_dialog, screenshot, workspace
from test_main_window import sign_in


def start_live_stream(folder):
    """An HLS stream that keeps growing (no end mark), written in real time."""
    os.makedirs(folder)
    writer = subprocess.Popen(
        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
         "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i", "sine", "-c:v", "libx264", "-preset",
         "ultrafast", "-g", "25", "-c:a", "aac", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
         os.path.join(folder, "stream.m3u8")])
    wait_for(lambda: os.path.exists(os.path.join(folder, "stream1.ts")), 30, "the stream's segments")
    return writer


def choice(driver):
    return driver.find_element(By.CSS_SELECTOR, ".confirm-card .dd-trigger-label").get_attribute("textContent")


def test_live_question(driver, backend, app_env, home, tmp_path):
    # Only links the link rule takes for the video site are probed for a live
    # broadcast, hence the folder's name. This yt-dlp calls no generic stream
    # live, so the user's yt-dlp configuration marks what it finds as live.
    config = os.path.join(home, ".config", "yt-dlp", "config")
    os.makedirs(os.path.dirname(config))
    with open(config, "w") as f:
        f.write('--parse-metadata "%(title)sTrue:(?P<dummy>.*)(?P<is_live>True)"\n')
    writer = start_live_stream(os.path.join(str(tmp_path), "youtube.com"))
    server = LinkServer(str(tmp_path))
    try:
        wait = WebDriverWait(driver, 60)
        sign_in(driver, backend, app_env, wait)
        wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .content.pane-today")))
        ws = workspace(home)
        link = server.url("youtube.com/stream.m3u8")

        open_import_dialog(driver, wait)
        driver.find_element(By.CSS_SELECTOR, ".import-url-input").send_keys(link)
        [b for b in driver.find_elements(By.CSS_SELECTOR, ".import-url-row button") if b.text == "Import"][0].click()
        wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .content.pane-imports")))

        WebDriverWait(driver, 120).until(EC.text_to_be_present_in_element(
            (By.CSS_SELECTOR, ".confirm-card .confirm-title"), "Live broadcast"))
        message = driver.find_element(By.CSS_SELECTOR, ".confirm-card .confirm-message").text
        assert message.startswith("\u201cstream") and message.endswith(
            "\u201d is currently live. How much do you want to download?"), message
        assert choice(driver) == "Everything published so far"
        screenshot(driver, "live-question-1-asked")
        driver.find_element(By.CSS_SELECTOR, ".confirm-card .dd-trigger").click()
        [i for i in driver.find_elements(By.CSS_SELECTOR, ".confirm-card .dd-item")
         if i.get_attribute("textContent").endswith("First hour")][0].click()
        wait.until(lambda d: choice(d) == "First hour")
        screenshot(driver, "live-question-2-first-hour")
        [b for b in driver.find_elements(By.CSS_SELECTOR, ".confirm-card button") if b.text == "Download"][0].click()
        wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, ".confirm-card"))

        # The capture runs: the video's folder fills with what yt-dlp records.
        def recorded():
            for root, _, files in os.walk(os.path.join(ws, "original-videos")):
                if any(n != "info.json" and os.path.getsize(os.path.join(root, n)) > 0 for n in files):
                    return True
            return False

        wait_for(recorded, 60, "the capture to write")
        screenshot(driver, "live-question-3-capturing")
    finally:
        server.close()
        writer.terminate()
        writer.wait(timeout=10)
