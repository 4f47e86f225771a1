"""The sample page (examples/web/) in headless chromium against velk-serve.
Served from an origin on the service's allow-list, it reads each sample
card and shows its holder's name and the 102 x 126 photo; served from an
origin that is not on the list, it shows the refusal and the service
reads nothing. VELK_SCREENSHOT names where the page's picture goes."""

import functools
import os
import shutil
import tempfile
import threading
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service as DriverService
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from serve_harness import READ_CALLS, SAMPLE_CARDS, card_name

WEB_DIR = Path(os.environ.get("VELK_WEB_DIR", Path(__file__).parents[2] / "examples" / "web"))


class QuietHandler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@pytest.fixture(scope="module")
def web_server():
    """The page's files on a loopback port: as http://127.0.0.1:PORT one
    origin, as http://localhost:PORT another."""
    handler = functools.partial(QuietHandler, directory=str(WEB_DIR))
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield server.server_address[1]
    server.shutdown()
    server.server_close()


@pytest.fixture(scope="module")
def browser():
    profile = tempfile.mkdtemp(prefix="velk-chromium-")
    options = Options()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--user-data-dir={profile}", "--window-size=900,1250"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    driver = webdriver.Chrome(service=DriverService(driver_path), options=options)
    yield driver
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)


def open_page(browser, origin, service):
    browser.get(f"{origin}/index.html?service={service.url}")
    WebDriverWait(browser, 10).until(
        lambda b: b.find_element(By.ID, "service").get_attribute("value") == service.url)


def press_read(browser):
    browser.find_element(By.ID, "read").click()
    WebDriverWait(browser, 30).until(
        lambda b: b.find_element(By.ID, "status").get_attribute("data-state")
        not in ("idle", "busy"))
    return browser.find_element(By.ID, "status")


def test_allowed_origin_reads_each_sample_card(browser, web_server, start_service):
    origin = f"http://127.0.0.1:{web_server}"
    service = start_service("--allow-origin", origin)
    open_page(browser, origin, service)
    for name in SAMPLE_CARDS:
        service.control(card_file_name=name)
        status = press_read(browser)
        assert status.get_attribute("data-state") == "done", status.text
        key, holder = card_name(name)
        shown = browser.find_element(By.CSS_SELECTOR, f'#fields tr[data-key="{key}"] td')
        assert shown.text == holder
        size = browser.execute_script(
            "const p = document.getElementById('photo');"
            "return p.complete ? [p.naturalWidth, p.naturalHeight] : null;")
        assert size == [102, 126]
    service.control(card_file_name="resident-id")
    press_read(browser)
    screenshot = os.environ.get("VELK_SCREENSHOT")
    if screenshot:
        Path(screenshot).parent.mkdir(parents=True, exist_ok=True)
        assert browser.save_screenshot(screenshot)


def test_origin_not_on_the_list_shows_the_refusal(browser, web_server, start_service):
    allowed = f"http://127.0.0.1:{web_server}"
    service = start_service("--allow-origin", allowed)
    calls_before = service.calls()
    open_page(browser, f"http://localhost:{web_server}", service)
    status = press_read(browser)
    assert status.get_attribute("data-state") == "refused"
    assert "does not allow this page" in status.text
    assert not any(call in READ_CALLS for call in service.calls()[len(calls_before):])
    assert "read:" not in service.log_text()
    assert "refused: 403" in service.log_text()


def test_service_not_running(browser, web_server, start_service):
    service = start_service("--allow-origin", f"http://127.0.0.1:{web_server}")
    open_page(browser, f"http://127.0.0.1:{web_server}", service)
    service.stop()
    status = press_read(browser)
    assert status.get_attribute("data-error") == "not_running"
    assert "not running" in status.text


def test_no_card_is_explained(browser, web_server, start_service):
    origin = f"http://127.0.0.1:{web_server}"
    service = start_service("--allow-origin", origin)
    service.control(card="absent")
    open_page(browser, origin, service)
    status = press_read(browser)
    assert status.get_attribute("data-error") == "no_card"
    assert "place the card on the reader" in status.text
