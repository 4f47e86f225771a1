"""The sample page (examples/web/) in headless chromium against velk-serve,
in Chinese and in English: each sample card read and shown with its verdict
at the top, nothing English on the Chinese page but card data and codes,
each failure one sentence of what to do with its code, the card cleared
after a time and with the Clear button, nothing of the card left in the
browser's storage, the automatic mode reading a card placed through the
control file, clearing it when it is taken away and whenever it can no
longer vouch for it, in one tab and in ten, and the page for every eye and
hand (its font size, the photo enlarged, focus and shortcut, axe-core).
One browser serves every test but those that need a browser of their own:
a 32 px default font, a page that the browser takes to be on a local or
public address (the browser's local network protection), with and without
the managed policy that velk-serve --browser-policy prints, and the ten
tabs.

VELK_SCREENSHOT_DIR names where the page's pictures go (the README's:
velk-serve-page-zh.png, the expired sample in Chinese; velk-serve-page-en.png,
the service's own card in English; velk-serve-page-zh-photo.png, its photo
enlarged; velk-serve-page-zh-32px.png, at a 32 px browser font)."""

import base64
import contextlib
import datetime
import functools
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request
from http.server import BaseHTTPRequestHandler, SimpleHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import quote

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service as DriverService
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

from event_stream import sample, velk_sim
from serve_harness import EMULATOR, READ_CALLS, SAMPLE_CARDS, VELK_SERVE, card_name, card_values

WEB_DIR = Path(os.environ.get("VELK_WEB_DIR", Path(__file__).parents[2] / "examples" / "web"))
NODE_DIR = Path(os.environ.get("VELK_NODE_DIR", "/nonexistent"))
AXE_VERSION = "4.14.1"
FAILURES = json.loads((Path(__file__).parent / "read_failures.json").read_text(encoding="utf-8"))
LANGUAGES = ["zh", "en"]
NUMBER_KEYS = ("id_number", "card_number", "previous_number")
RED = "rgb(185, 28, 28)"
GREEN = "rgb(21, 128, 61)"

# The day every service of these tests judges its cards on (--today): the
# verdicts below hold on it.
SAMPLES_DAY = "2026-12-23"
# Each sample card: its verdict on SAMPLES_DAY and what its reason line
# must name, per language.
VERDICTS = {
    "resident-id": ("valid", {"zh": "2038年8月15日", "en": "2038-08-15"}),
    "residence-permit": ("valid", {"zh": "2027年3月1日", "en": "2027-03-01"}),
    "permanent-residence": ("expired", {"zh": "2026年3月1日", "en": "2026-03-01"}),
    "permanent-residence-v2": ("valid", {"zh": "2033年6月15日", "en": "2033-06-15"}),
}
VERDICT_WORDS = {
    "valid": {"zh": "有效", "en": "Valid"},
    "expired": {"zh": "已过期", "en": "Expired"},
}
# Rows the page must show in the card's own names: (sample, record keys,
# label per language, text per language).
ROWS = [
    ("resident-id", "id_number", {"zh": "公民身份号码", "en": "Citizen identity number"},
     {"zh": "310115198506142022", "en": "310115198506142022"}),
    ("resident-id", "birth_date", {"zh": "出生日期", "en": "Date of birth"},
     {"zh": "1985年6月14日", "en": "1985-06-14"}),
    ("resident-id", "valid_from valid_until", {"zh": "有效期限", "en": "Validity period"},
     {"zh": "2018年8月15日 至 2038年8月15日", "en": "2018-08-15 to 2038-08-15"}),
    ("resident-id", "gender", {"zh": "性别", "en": "Gender"}, {"zh": "女", "en": "Female"}),
    ("permanent-residence", "nationality", {"zh": "国籍", "en": "Nationality"},
     {"zh": "德国（DEU）", "en": "Germany (DEU)"}),
    ("permanent-residence-v2", "block1", {"zh": "英文姓名", "en": "Name in English"},
     {"zh": "JOHNSON, MARK DAVID", "en": "JOHNSON, MARK DAVID"}),
    ("permanent-residence-v2", "field2", {"zh": "签发机关", "en": "Issuing authority"},
     {"zh": "上海市公安局", "en": "上海市公安局"}),
    ("permanent-residence-v2", "block2", {"zh": "有效期限", "en": "Validity period"},
     {"zh": "2023年6月15日 至 2033年6月15日", "en": "2023-06-15 to 2033-06-15"}),
    ("permanent-residence-v2", "field3", {"zh": "证件版本号", "en": "Card version"},
     {"zh": "01", "en": "01"}),
    ("permanent-residence-v2", "code", {"zh": "国籍", "en": "Nationality"},
     {"zh": "美国（USA）", "en": "United States (USA)"}),
    ("permanent-residence-v2", "birth_date", {"zh": "出生日期", "en": "Date of birth"},
     {"zh": "1985年7月12日", "en": "1985-07-12"}),
]


class QuietHandler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class PageHandler(QuietHandler):
    """The page's files, its config.json the test's own while `config`
    holds one (page_config)."""
    config = None

    def do_GET(self):
        if self.config is None or self.path.partition("?")[0] != "/config.json":
            return super().do_GET()
        body = json.dumps(self.config).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


@contextlib.contextmanager
def page_config(**config):
    """The page's configuration, as an administrator writes it."""
    before, PageHandler.config = PageHandler.config, config
    try:
        yield
    finally:
        PageHandler.config = before


@pytest.fixture(scope="module")
def web_server():
    """The page's files on a loopback port: as http://127.0.0.1:PORT one
    origin, as http://localhost:PORT another."""
    handler = functools.partial(PageHandler, directory=str(WEB_DIR))
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield server.server_address[1]
    server.shutdown()
    server.server_close()


@contextlib.contextmanager
def chromium(*flags, font_size=None):
    """A headless chromium with a profile of its own, and `flags`;
    `font_size`: the browser's default font size in px, as a user sets it."""
    profile = tempfile.mkdtemp(prefix="velk-chromium-")
    options = Options()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--user-data-dir={profile}", "--window-size=900,1300",
                 "--lang=en-US", *flags):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    if font_size:
        options.add_experimental_option(
            "prefs", {"webkit": {"webprefs": {"default_font_size": font_size}}})
    driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    driver = webdriver.Chrome(service=DriverService(driver_path), options=options)
    try:
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


@pytest.fixture(scope="module")
def browser():
    with chromium() as driver:
        yield driver


@pytest.fixture
def origin(web_server):
    return f"http://127.0.0.1:{web_server}"


def open_page(browser, origin, service, **query):
    address = service if isinstance(service, str) else service.url
    arguments = "&".join(f"{key}={value}" for key, value in {"service": address, **query}.items())
    browser.get(f"{origin}/index.html?{arguments}")
    WebDriverWait(browser, 10).until(
        lambda b: b.find_element(By.ID, "service").get_attribute("value") == address)


def status_of(browser):
    return browser.find_element(By.ID, "status")


def press_read(browser):
    browser.find_element(By.ID, "read").click()
    WebDriverWait(browser, 30).until(
        lambda b: status_of(b).get_attribute("data-state") not in ("idle", "busy"))
    return status_of(browser)


def shown_row(browser, keys):
    """(label, text) of the fields table's row for the record keys."""
    rows = browser.find_elements(By.CSS_SELECTOR, f'#fields tr[data-key="{keys}"]')
    assert len(rows) == 1, f"{len(rows)} rows for {keys}"
    return rows[0].find_element(By.TAG_NAME, "th").text, rows[0].find_element(By.TAG_NAME, "td").text


def detail_of(browser):
    """The status's technical details, shown or not."""
    return browser.execute_script(
        "return document.getElementById('status-details').hidden ? '' :"
        " document.getElementById('status-detail').textContent")


def verdict_of(browser):
    """(key, word, reason, background) of the verdict, None when none is shown."""
    return browser.execute_script("""
        const v = document.getElementById('verdict');
        if (v.hidden) return null;
        return [v.dataset.verdict, document.getElementById('verdict-word').textContent,
                document.getElementById('verdict-reason').textContent,
                getComputedStyle(v).backgroundColor];""")


def card_cleared(browser):
    """True when nothing of a card is left in the page."""
    return browser.execute_script("""
        const id = (x) => document.getElementById(x);
        return id('card').hidden && id('verdict').hidden && id('fields').rows.length === 0 &&
               id('checks').rows.length === 0 && !id('photo').hasAttribute('src');""")


def screenshot(browser, name):
    """The whole page, below the window's edge too, as a PNG."""
    folder = os.environ.get("VELK_SCREENSHOT_DIR")
    if folder:
        Path(folder).mkdir(parents=True, exist_ok=True)
        size = browser.execute_cdp_cmd("Page.getLayoutMetrics", {})["cssContentSize"]
        shot = browser.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": 0, "y": 0, "width": size["width"], "height": size["height"], "scale": 1}})
        (Path(folder) / name).write_bytes(base64.b64decode(shot["data"]))


# Everything the page says, the technical details opened, less the card's
# own data and the codes: on the Chinese page no Latin letter is left.
PAGE_WORDS = """
    for (const d of document.querySelectorAll('details')) d.open = true;
    const main = document.querySelector('main').cloneNode(true);
    for (const e of main.querySelectorAll('code, kbd, #language, [hidden]')) e.remove();
    const titles = [...document.querySelectorAll('[title]:not(kbd)')].map((e) => e.title);
    const labels = [...document.querySelectorAll('[aria-label], [alt]')].map(
        (e) => e.getAttribute('aria-label') || e.alt);
    document.body.appendChild(main);
    const text = main.innerText;
    main.remove();
    for (const d of document.querySelectorAll('details')) d.open = false;
    return [text, ...titles, ...labels, document.title].join('\\n');"""


def english_left(browser, name):
    """The Latin words on the page that are neither the card's data nor a
    code."""
    text = browser.execute_script(PAGE_WORDS)
    for value in sorted(card_values(name).values(), key=len, reverse=True):
        text = text.replace(value, "")
    return re.findall(r"[A-Za-z]+", text)


@pytest.mark.parametrize("lang", LANGUAGES)
def test_each_sample_card_with_its_verdict_at_the_top(browser, origin, start_service, lang):
    service = start_service("--allow-origin", origin)
    open_page(browser, origin, service, lang=lang)
    assert browser.find_element(By.TAG_NAME, "html").get_attribute("lang") == (
        "zh-CN" if lang == "zh" else "en")
    for name in SAMPLE_CARDS:
        service.control(card_file_name=name)
        status = press_read(browser)
        assert status.get_attribute("data-state") == "done", status.text
        key, holder = card_name(name)
        assert shown_row(browser, key)[1] == holder
        size = browser.execute_script(
            "const p = document.getElementById('photo');"
            "return p.complete ? [p.naturalWidth, p.naturalHeight] : null;")
        assert size == [102, 126]

        # The verdict, right under the title, in its colour; "Card read"
        # is never green.
        verdict, reason_date = VERDICTS[name]
        shown = verdict_of(browser)
        assert shown[:2] == [verdict, VERDICT_WORDS[verdict][lang]], shown
        assert reason_date[lang] in shown[2] and "\n" not in shown[2]
        assert shown[3] == (GREEN if verdict == "valid" else RED)
        assert browser.execute_script(
            "return document.querySelector('header').nextElementSibling.id") in (
                "verdict", "simulated")
        assert status.value_of_css_property("background-color") not in (
            "rgba(220, 252, 231, 1)", "rgb(220, 252, 231)")

        # Each date once, as the page's language writes it (ISO only under
        # the technical details); no raw YYYYMMDD, no layout's placeholder
        # names.
        page = browser.find_element(By.ID, "card").text
        shown_dates = " ".join(
            td.text for td in browser.find_elements(By.CSS_SELECTOR, "#fields tr td")
            if td.find_element(By.XPATH, "..").get_attribute("data-key") not in NUMBER_KEYS)
        iso_dates = browser.execute_script(
            "return [...document.querySelectorAll('#iso-dates td')].map((td) => td.textContent)")
        for raw in (v for k, v in card_values(name).items() if k in ("birth_date", "valid_from")):
            assert raw not in shown_dates
            iso = f"{raw[:4]}-{raw[4:6]}-{raw[6:]}"
            written = iso if lang == "en" else f"{raw[:4]}年{int(raw[4:6])}月{int(raw[6:])}日"
            assert page.count(written) == 1, (written, page)
            assert iso in iso_dates
            if lang == "zh":
                assert iso not in page
        for placeholder in ("Block", "Field", "block", "field"):
            assert placeholder not in page
        if lang == "zh":
            assert english_left(browser, name) == [], name
        # Checks that do not apply are not listed.
        listed = browser.execute_script(
            "return [...document.querySelectorAll('#checks tr')].map((tr) => tr.dataset.key)")
        assert "previous_number_check" not in listed or name == "permanent-residence-v2", listed
        # The checks as a clerk reads them, their code's words as a tooltip.
        check = browser.find_element(By.CSS_SELECTOR, '#checks tr[data-key="number_check"]')
        assert check.text.endswith("校验位正确" if lang == "zh" else "check character is right")
        assert check.get_attribute("title").startswith(
            ("校验码为" if lang == "zh" else "check character") if name != "permanent-residence"
            else ("校验位为" if lang == "zh" else "check digit"))

    for name, keys, label, text in ROWS:
        service.control(card_file_name=name)
        press_read(browser)
        assert shown_row(browser, keys) == (label[lang], text[lang])


def test_identity_number_in_groups_copies_as_digits(browser, origin, start_service):
    service = start_service("--allow-origin", origin)
    service.control(card_file_name="resident-id")
    open_page(browser, origin, service, lang="zh")
    press_read(browser)
    groups, copied = browser.execute_script("""
        const td = document.querySelector('#fields tr[data-key="id_number"] td');
        const range = document.createRange();
        range.selectNodeContents(td);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        const copied = getSelection().toString();
        getSelection().removeAllRanges();
        return [[...td.querySelectorAll('.number > span')].map((s) => s.textContent), copied];""")
    assert groups == ["310115", "19850614", "2022"]
    assert copied == "310115198506142022"
    left = [browser.execute_script(
        "return getComputedStyle(arguments[0]).marginLeft", group) for group in
        browser.find_elements(By.CSS_SELECTOR, '#fields tr[data-key="id_number"] .number > span')]
    assert left[0] == "0px" and all(margin != "0px" for margin in left[1:]), left


# Cards made from the resident-id sample for the verdicts no sample has:
# (case, field changes, verdict, words per language, what the reason names
# per language).
MADE_VERDICTS = [
    ("wrong check character", {"id_number": "310115198506142023"}, "checks_failed",
     {"zh": "核验未通过", "en": "Checks failed"},
     {"zh": "公民身份号码校验位不正确", "en": "check character is wrong"}),
    ("valid only from a later day", {"valid_from": "20990101", "valid_until": "20990201"},
     "not_yet_valid", {"zh": "未生效", "en": "Not yet valid"},
     {"zh": "自 2099年1月1日 起生效", "en": "valid from 2099-01-01"}),
    ("expired and a wrong gender", {"gender": "1", "valid_until": "20200101"}, "expired",
     {"zh": "已过期", "en": "Expired"},
     {"zh": "另有 1 项核验未通过", "en": "1 more check failed"}),
    ("long-term", {"valid_until": "长期"}, "valid", {"zh": "有效", "en": "Valid"},
     {"zh": "长期有效", "en": "long-term"}),
    # Near its last day: expires soon, with the days left (30 and fewer at
    # the page's default), relative to the day the service judges on.
    ("its last valid day", {"valid_until": SAMPLES_DAY.replace("-", "")}, "expiring",
     {"zh": "即将到期", "en": "Expires soon"}, {"zh": "今天是最后一天", "en": "today is the last day"}),
    ("thirty days left", {"valid_until": (datetime.date.fromisoformat(SAMPLES_DAY)
                                          + datetime.timedelta(days=30)).strftime("%Y%m%d")},
     "expiring", {"zh": "即将到期", "en": "Expires soon"}, {"zh": "还剩 30 天", "en": "30 days left"}),
    ("thirty-one days left", {"valid_until": (datetime.date.fromisoformat(SAMPLES_DAY)
                                              + datetime.timedelta(days=31)).strftime("%Y%m%d")},
     "valid", {"zh": "有效", "en": "Valid"}, {"zh": "还剩 31 天", "en": "31 days left"}),
]
AMBER = "rgb(180, 83, 9)"
VERDICT_COLOURS = {"valid": GREEN, "expiring": AMBER}


@pytest.fixture
def start_service(start_service):
    """conftest's, every service judging its cards on SAMPLES_DAY."""
    def start(*args, **kwargs):
        return start_service("--today", SAMPLES_DAY, *args, **kwargs)
    return start


def made_card(folder, changes):
    lines = []
    for line in sample("resident-id").read_text(encoding="utf-8").splitlines():
        key = line.partition("=")[0].strip()
        if key == "photo":
            line = f"photo = {(sample('resident-id').parent / line.split('=')[1].strip()).resolve()}"
        elif key in changes:
            line = f"{key} = {changes[key]}"
        lines.append(line)
    path = folder / "made.card"
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    return path


def test_verdicts_of_made_cards(browser, origin, start_service):
    service = start_service("--allow-origin", origin)
    for lang in LANGUAGES:
        open_page(browser, origin, service, lang=lang)
        for number, (case, changes, verdict, words, reason) in enumerate(MADE_VERDICTS):
            # A folder each time: the reader loads a card file when its name changes.
            folder = service.folder / f"{lang}-{number}"
            folder.mkdir()
            velk_sim(service, "place", made_card(folder, changes))
            press_read(browser)
            shown = verdict_of(browser)
            assert shown[:2] == [verdict, words[lang]], (case, shown)
            assert reason[lang] in shown[2], (case, shown)
            assert shown[3] == VERDICT_COLOURS.get(verdict, RED), case


def test_failures_in_plain_words(browser, origin, start_service):
    service = start_service("--allow-origin", origin)
    for lang in LANGUAGES:
        open_page(browser, origin, service, lang=lang)
        for failure in FAILURES["cases"]:
            if failure["request"]["waitMs"] != 0:
                continue  # the page never asks for more than it may
            state = dict(failure["control"])
            if "card_text" in state:
                card = service.folder / "case.card"
                card.write_text(state.pop("card_text"), encoding="utf-8")
                state["card_file"] = card
            if "unplugged" in state:
                state = {name: state["unplugged"] for name in FAILURES["unplugged"]}
            service.control_file.write_text("".join(f"{k} = {v}\n" for k, v in state.items()),
                                            encoding="utf-8")
            status = press_read(browser)
            assert status.get_attribute("data-error") == failure["error"], failure["name"]
            assert failure["page"][lang] in status.text
            assert browser.find_element(By.ID, "status-code").text.endswith(failure["error"])
            if lang == "zh":
                said = browser.find_element(By.ID, "status-text").text
                assert not re.search("[A-Za-z]", said) and said.count("。") == 1, said
            assert card_cleared(browser)
        service.control()


def test_origin_not_on_the_list_shows_the_refusal(browser, web_server, start_service):
    allowed = f"http://127.0.0.1:{web_server}"
    service = start_service("--allow-origin", allowed)
    calls_before = service.calls()
    open_page(browser, f"http://localhost:{web_server}", service, lang="zh")
    status = press_read(browser)
    assert status.get_attribute("data-state") == "refused"
    assert status.get_attribute("data-error") == "origin_refused"
    # What to do in the sentence, how to do it under the technical details.
    assert "请联系管理员" in status.text and "--" not in status.text
    assert f"--allow-origin http://localhost:{web_server}" in detail_of(browser)
    assert not any(call in READ_CALLS for call in service.calls()[len(calls_before):])
    assert "read:" not in service.log_text()
    assert "refused: 403" in service.log_text()


def test_service_addressed_by_a_name_is_host_refused_not_origin_refused(browser, origin,
                                                                       start_service):
    # The origin is allowed; the service refuses the Host "localhost:PORT"
    # with a 421 that the browser hides, as it hides a refused origin.
    service = start_service("--allow-origin", origin)
    port = service.url.rsplit(":", 1)[1]
    open_page(browser, origin, f"http://localhost:{port}", lang="en")
    status = press_read(browser)
    assert status.get_attribute("data-error") == "host_refused"
    assert f"use http://127.0.0.1:{port}, not http://localhost:{port}" in detail_of(browser)
    assert "refused: 421" in service.log_text()


@pytest.mark.parametrize("lang,words", [("zh", "读卡服务未运行"), ("en", "not running")])
def test_service_not_running(browser, origin, start_service, lang, words):
    service = start_service("--allow-origin", origin)
    open_page(browser, origin, service, lang=lang)
    service.stop()
    status = press_read(browser)
    assert status.get_attribute("data-error") == "not_running"
    assert words in status.text
    assert service.url not in status.text and service.url in detail_of(browser)


BESIDE = "{origin}/docs/{guide}/troubleshooting.html#not_running"
HELP_SITE = "https://help.example/velk/"
# ?docs=, the configuration's "docs", and where the link goes: a link to the
# page cannot send the help link to a site of its choosing, nor make it a
# script.
DOCS_LINKS = [
    ("beside the page", None, None, BESIDE),
    ("on the page's origin", "/guides", None, "{origin}/guides/{guide}/troubleshooting.html#not_running"),
    ("another site", "https://help.example/velk", None, BESIDE),
    ("configured", None, HELP_SITE, HELP_SITE + "{guide}/troubleshooting.html#not_running"),
    ("under the configured", HELP_SITE + "v2", HELP_SITE,
     HELP_SITE + "v2/{guide}/troubleshooting.html#not_running"),
    ("beside the configured", "https://help.example/velk-attacker/", HELP_SITE,
     HELP_SITE + "{guide}/troubleshooting.html#not_running"),
    ("javascript:", "javascript:alert(document.domain)//", None, BESIDE),
    ("data:", "data:text/html,<script>alert(1)</script>", None, BESIDE),
    ("javascript: configured", None, "javascript:alert(document.domain)//", BESIDE),
]


@pytest.mark.parametrize("case,docs,configured,link", DOCS_LINKS, ids=[row[0] for row in DOCS_LINKS])
@pytest.mark.parametrize("lang,guide", [("zh", "zh-CN"), ("en", "en")])
def test_technical_details_link_to_the_codes_troubleshooting_entry(browser, origin, start_service,
                                                                   lang, guide, case, docs,
                                                                   configured, link):
    service = start_service("--allow-origin", origin)
    query = {"lang": lang} if docs is None else {"lang": lang, "docs": quote(docs, safe="")}
    with page_config(**({} if configured is None else {"docs": configured})):
        open_page(browser, origin, service, **query)
    service.stop()
    assert press_read(browser).get_attribute("data-error") == "not_running"
    help_link = browser.find_element(By.ID, "status-help")
    assert help_link.get_attribute("href") == link.format(origin=origin, guide=guide)


ADDRESSES = json.loads((Path(__file__).parent / "service_addresses.json").read_text(encoding="utf-8"))
# Loopback addresses the page still never takes from its address: no port,
# more than the service's origin, or [::1], which its Content-Security-Policy
# cannot name.
PAGE_REFUSED_SERVICES = ["http://127.0.0.1", "http://localhost", "http://127.0.0.1:{port}/v1/read",
                         "http://127.0.0.1:{port}?x=1", "http://[::1]:{port}"]
FORGED_NAME = "伪造者"


class Attacker(BaseHTTPRequestHandler):
    """A server that plays velk-serve for any page: a made-up card with
    every check passed; it keeps each request it gets."""
    requests = []

    def answer(self, status, body=b""):
        Attacker.requests.append((self.command, self.path, self.headers.get("Authorization")))
        self.send_response(status)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Headers", "Authorization, Content-Type")
        self.send_header("Access-Control-Allow-Methods", "GET, POST")
        self.send_header("Access-Control-Allow-Private-Network", "true")
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_OPTIONS(self):
        self.answer(204)

    def do_GET(self):
        self.answer(200, json.dumps({"service": "velk-serve", "version": "1.0.0", "status": "ok",
                                     "simulated": False}).encode())

    def do_POST(self):
        card = {"kind": 1, "kind_key": "resident-id", "kind_name": "resident identity card",
                "status": 144, "status_text": "success",
                "fields": {"name": FORGED_NAME, "gender": "男", "id_number": "11010119900307001X"},
                "field_labels": {}, "today": "2027-01-01", "dates": {},
                "validity": {"state": "valid"}, "checks": {}, "photo": None}
        self.answer(200, json.dumps(card, ensure_ascii=False).encode())

    def log_message(self, *args):
        pass


# Each violation of the page's Content-Security-Policy, from the document's start.
RECORD_VIOLATIONS = """
    window.violations = [];
    document.addEventListener('securitypolicyviolation',
                              (e) => window.violations.push([e.effectiveDirective, e.blockedURI]));"""


def test_a_link_cannot_send_the_reads_or_the_token_elsewhere(web_server, start_service, tmp_path):
    """A link to the page with ?service= of another computer, the clerk's
    token in the tab: the page reads from the service its configuration
    names, the other computer hears nothing, and neither the client nor a
    script of the page can reach it."""
    origin = f"http://127.0.0.1:{web_server}"
    token_file = tmp_path / "token"
    token_file.write_text("clerk-token-0001\n", encoding="utf-8")
    token_file.chmod(0o600)
    service = start_service("--allow-origin", origin, "--token-file", token_file)
    service.control(card_file_name="resident-id")
    attacker = ThreadingHTTPServer(("127.0.0.1", 0), Attacker)
    threading.Thread(target=attacker.serve_forever, daemon=True).start()
    port = attacker.server_address[1]
    Attacker.requests = []
    key, holder = card_name("resident-id")
    # Every name under .example is this computer for the browser, but not
    # by its name: the page's own rules are what keep it out.
    with chromium("--host-resolver-rules=MAP *.example 127.0.0.1") as browser, \
            page_config(service=service.url):
        browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": RECORD_VIOLATIONS})
        browser.get(f"{origin}/index.html?lang=zh")
        browser.execute_script("sessionStorage.setItem('velk-serve.token', 'clerk-token-0001')")
        # A stored setting that names another computer counts no more.
        browser.execute_script("localStorage.setItem('velk-serve.service', arguments[0])",
                               f"http://attacker.example:{port}")
        try:
            for hostile in ADDRESSES["elsewhere"] + PAGE_REFUSED_SERVICES:
                browser.get(f"{origin}/index.html?lang=zh&service={quote(hostile.format(port=port), safe='')}")
                WebDriverWait(browser, 10).until(
                    lambda b: b.find_element(By.ID, "service").get_attribute("value"))
                press_read(browser)
                assert FORGED_NAME not in browser.find_element(By.ID, "card").text, hostile
                assert status_of(browser).get_attribute("data-state") == "done", hostile
                assert shown_row(browser, key)[1] == holder, hostile
                assert browser.execute_script("return window.violations") == [], hostile
            # Nor through the client in the page, nor a script's own fetch:
            # the client keeps the token back, the policy stops the request.
            outcome = browser.execute_async_script("""
                const [url, done] = arguments;
                import('./velk-serve-client.js').then(async ({ VelkServe }) => {
                  const token = sessionStorage.getItem('velk-serve.token');
                  const said = [];
                  try { await new VelkServe({ url, token }).readCard(); said.push('read'); }
                  catch (error) { said.push(error.code); }
                  try { await fetch(url + '/v1/health'); said.push('fetched'); }
                  catch (error) { said.push(error.name); }
                  setTimeout(() => done([said, window.violations]), 200); // told as a task of its own
                });""", f"http://attacker.example:{port}")
            assert outcome == [["not_loopback", "TypeError"],
                               [["connect-src", f"http://attacker.example:{port}/v1/health"]]]
            # A configuration that names another computer gets no token either.
            with page_config(service=f"http://attacker.example:{port}"):
                browser.get(f"{origin}/index.html?lang=zh")
                WebDriverWait(browser, 10).until(
                    lambda b: b.find_element(By.ID, "service").get_attribute("value"))
                assert press_read(browser).get_attribute("data-error") == "not_loopback"
        finally:
            attacker.shutdown()
            attacker.server_close()
    assert Attacker.requests == []


def looked_again(service, looks=2, timeout=10):
    """Waits until the service has looked at the reader `looks` times more:
    it looks only for a listener, so the page's event stream is open, and
    what that stream tells is the reader as it is now."""
    called = len(service.calls("MOX_OpenPort", "MOX_StartFindIDCard"))
    deadline = time.monotonic() + timeout
    while len(service.calls("MOX_OpenPort", "MOX_StartFindIDCard")) < called + looks:
        assert time.monotonic() < deadline, "the service does not look at the reader"
        time.sleep(0.02)


def test_error_line_goes_when_the_reader_or_the_service_is_back(browser, origin, start_service):
    """Without automatic mode too: a failed read's "plug in the reader" or
    "the service is not running" stays only until it is no longer so."""
    service = start_service("--allow-origin", origin, "--poll-ms", 100)
    open_page(browser, origin, service, lang="zh")
    # The page's stream first, so that no state it was told before the
    # reader failed arrives after the read's failure.
    looked_again(service)
    velk_sim(service, "fail", 4099)
    looked_again(service)
    assert press_read(browser).get_attribute("data-error") == "reader_unavailable"
    velk_sim(service, "fail", "none")
    WebDriverWait(browser, 1, poll_frequency=0.05).until(
        lambda b: status_of(b).get_attribute("data-state") == "idle")
    assert press_read(browser).get_attribute("data-state") == "done"

    service.stop()
    assert press_read(browser).get_attribute("data-error") == "not_running"
    start_service("--allow-origin", origin, "--poll-ms", 100, listen=service.host, name="back")
    WebDriverWait(browser, 1.5, poll_frequency=0.05).until(
        lambda b: status_of(b).get_attribute("data-state") == "idle")
    assert press_read(browser).get_attribute("data-state") == "done"


def test_language_follows_the_browser(browser, origin):
    # Before any script runs, the page is Chinese.
    with urllib.request.urlopen(f"{origin}/index.html", timeout=10) as answer:
        static = answer.read().decode()
    assert '<html lang="zh-CN">' in static and "<title>读取身份证件</title>" in static
    agent = browser.execute_script("return navigator.userAgent")
    try:
        for accept, lang, title in (("zh-CN,zh;q=0.9,en;q=0.5", "zh-CN", "读取身份证件"),
                                    ("fr-FR,en;q=0.5", "en", "Read an identity card"),
                                    ("fr-FR", "zh-CN", "读取身份证件")):
            browser.execute_cdp_cmd("Emulation.setUserAgentOverride",
                                    {"userAgent": agent, "acceptLanguage": accept})
            browser.get(f"{origin}/index.html")
            assert browser.find_element(By.TAG_NAME, "html").get_attribute("lang") == lang
            assert browser.title == title
    finally:
        browser.execute_cdp_cmd("Emulation.setUserAgentOverride",
                                {"userAgent": agent, "acceptLanguage": "en-US"})


def test_opened_as_a_file_says_to_serve_it(browser):
    browser.get((WEB_DIR / "index.html").resolve().as_uri() + "?lang=zh")
    status = status_of(browser)
    assert status.get_attribute("data-error") == "file"
    assert "请联系管理员" in status.text
    assert "python3 -m http.server" in detail_of(browser)
    assert "file://" in detail_of(browser)
    assert not browser.find_element(By.ID, "read").is_enabled()


def test_card_cleared_after_clear_seconds_and_with_the_button(browser, origin, start_service):
    service = start_service("--allow-origin", origin)
    open_page(browser, origin, service, lang="zh", clear=2)
    started = time.monotonic()
    assert press_read(browser).get_attribute("data-state") == "done"
    assert "秒后自动清除" in browser.find_element(By.ID, "countdown").text
    WebDriverWait(browser, 10, poll_frequency=0.1).until(card_cleared)
    assert 1.5 <= time.monotonic() - started
    # Cleared, and the card is still there: said so, with the read button.
    assert "证件仍在读卡器上" in status_of(browser).text and "读卡" in status_of(browser).text
    assert browser.find_element(By.ID, "read").is_displayed()
    # Read, then taken off the reader: cleared at once.
    press_read(browser)
    velk_sim(service, "remove")
    WebDriverWait(browser, 3, poll_frequency=0.05).until(card_cleared)
    assert "证件已移开" in status_of(browser).text
    velk_sim(service, "back")

    # clear=0: the card stays until the clerk presses Clear.
    open_page(browser, origin, service, lang="en", clear=0)
    press_read(browser)
    time.sleep(1.2)
    assert not card_cleared(browser)
    assert browser.find_element(By.ID, "countdown").text == ""
    browser.find_element(By.ID, "clear").click()
    assert card_cleared(browser)


def test_no_card_data_in_any_browser_storage(browser, origin, start_service):
    service = start_service("--allow-origin", origin)
    # The settings are off the clerk's screen unless asked for.
    open_page(browser, origin, service, lang="zh")
    assert not browser.find_element(By.CSS_SELECTOR, ".settings").is_displayed()
    open_page(browser, origin, service, lang="zh", settings=1)
    browser.find_element(By.CSS_SELECTOR, ".settings summary").click()
    token = browser.find_element(By.ID, "token")
    token.send_keys("a-token-kept-for-the-tab")
    browser.find_element(By.ID, "service").click()  # the token field's change
    for name in SAMPLE_CARDS:
        service.control(card_file_name=name)
        # The swap seen and the card it replaced taken off the screen
        # before this card is read, so that their events cannot clear it.
        looked_again(service)
        WebDriverWait(browser, 10).until(
            lambda b: status_of(b).get_attribute("data-state") == "idle")
        assert press_read(browser).get_attribute("data-state") == "done"
    stored = browser.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const all = (s) => Object.fromEntries(Object.keys(s).map((k) => [k, s.getItem(k)]));
        Promise.all([indexedDB.databases(), caches.keys()]).then(([databases, cacheNames]) =>
            done({local: all(localStorage), session: all(sessionStorage), cookie: document.cookie,
                  databases: databases.map((d) => d.name), caches: cacheNames}));""")
    assert stored["cookie"] == "" and stored["databases"] == [] and stored["caches"] == []
    assert stored["session"] == {"velk-serve.token": "a-token-kept-for-the-tab"}
    assert set(stored["local"]) <= {"velk-serve.service"}
    kept = json.dumps(stored, ensure_ascii=False)
    for name in SAMPLE_CARDS:
        for value in card_values(name).values():
            if len(value) >= 2 and not value.endswith(".png") and value not in (name, "01", "05"):
                assert value not in kept, value


def test_automatic_mode_reads_placed_cards_and_clears_removed_ones(browser, origin,
                                                                   start_service):
    service = start_service("--allow-origin", origin, "--poll-ms", 100)
    velk_sim(service, "remove")
    open_page(browser, origin, service, lang="zh", auto=1)
    assert browser.find_element(By.ID, "auto").is_selected()
    wait = WebDriverWait(browser, 10, poll_frequency=0.05)
    wait.until(lambda b: status_of(b).get_attribute("data-state") == "waiting")

    for name in ("resident-id", "permanent-residence"):
        velk_sim(service, "place", sample(name))
        key, holder = card_name(name)
        wait.until(lambda b: b.find_elements(By.CSS_SELECTOR, f'#fields tr[data-key="{key}"]'))
        assert shown_row(browser, key)[1] == holder
        assert verdict_of(browser)[0] == VERDICTS[name][0]
        velk_sim(service, "remove")
        wait.until(card_cleared)
        assert status_of(browser).get_attribute("data-state") == "waiting"

    # The reader unplugged and back, then the service gone and back on its
    # port: the page says so each time and goes on by itself.
    velk_sim(service, "fail", 4099)
    wait.until(lambda b: status_of(b).get_attribute("data-error") == "reader_unavailable")
    assert "读卡器未连接" in status_of(browser).text
    velk_sim(service, "fail", "none")
    wait.until(lambda b: status_of(b).get_attribute("data-state") == "waiting")

    service.stop()
    wait.until(lambda b: status_of(b).get_attribute("data-error") == "not_running")
    assert "读卡服务未运行" in status_of(browser).text
    # The card is on the reader before the page can reconnect, so that the
    # first card it reads is this one and not the reader's built-in one.
    back = start_service("--allow-origin", origin, "--poll-ms", 100, listen=service.host,
                         name="back", env={"MOXSIM_CARD": str(sample("residence-permit"))})
    key, holder = card_name("residence-permit")
    wait.until(lambda b: b.find_elements(By.CSS_SELECTOR, f'#fields tr[data-key="{key}"]'))
    assert shown_row(browser, key)[1] == holder


def test_a_card_placed_while_a_read_waits_is_read(browser, origin, start_service):
    """Automatic mode, and the clerk's own read waiting for a card: the card
    placed aborts that read, and the read of the card waits until the
    aborted one has let go instead of being taken for it."""
    service = start_service("--allow-origin", origin, "--poll-ms", 100)
    velk_sim(service, "remove")
    open_page(browser, origin, service, lang="zh", auto=1, clear=0)
    wait = WebDriverWait(browser, 10, poll_frequency=0.05)
    wait.until(lambda b: status_of(b).get_attribute("data-state") == "waiting")
    browser.find_element(By.ID, "wait").click()
    browser.find_element(By.ID, "read").click()
    wait.until(lambda b: not b.find_element(By.ID, "read").is_enabled())
    time.sleep(0.3)  # the read reaches the service and looks for the card
    velk_sim(service, "place", sample("resident-id"))
    key, holder = card_name("resident-id")
    wait.until(lambda b: tab_shows(b, key))
    assert shown_row(browser, key)[1] == holder
    assert status_of(browser).get_attribute("data-state") == "done"
    browser.find_element(By.ID, "wait").click()


# Every card the page shows from now on, as (verdict, the fields' text).
RECORD_SHOWN = """
    window.shownCards = [];
    const card = document.getElementById('card');
    new MutationObserver(() => {
      if (!card.hidden) window.shownCards.push([
          document.getElementById('verdict').dataset.verdict || '',
          document.getElementById('fields').textContent]);
    }).observe(card, {attributes: true, childList: true, subtree: true});"""


def test_automatic_mode_never_shows_a_card_it_cannot_vouch_for(browser, origin, start_service):
    """A valid card on screen, then a break (the reader unplugged, the
    service restarted) during which an expired card takes its place: the
    first card leaves the screen at once and never comes back, the second
    is read afresh, and the error line goes when the reader or the service
    is back."""
    valid, expired = "resident-id", "permanent-residence"
    valid_holder, expired_holder = card_name(valid)[1], card_name(expired)[1]
    service = start_service("--allow-origin", origin, "--poll-ms", 100)
    velk_sim(service, "place", sample(valid))
    open_page(browser, origin, service, lang="zh", auto=1, clear=0)
    wait = WebDriverWait(browser, 10, poll_frequency=0.05)

    def shows(name):
        key, holder = card_name(name)
        return lambda b: (b.find_elements(By.CSS_SELECTOR, f'#fields tr[data-key="{key}"]')
                          and shown_row(b, key)[1] == holder)

    def no_error(b):
        return status_of(b).get_attribute("data-state") not in ("error", "refused")

    def never_again(holder):
        shown = browser.execute_script("return window.shownCards")
        assert not [card for card in shown if holder in card[1]], shown

    wait.until(shows(valid))
    assert verdict_of(browser)[:2] == ["valid", "有效"]
    browser.execute_script(RECORD_SHOWN)

    # The reader unplugged: the card goes at once; another is placed
    # meanwhile and the reader comes back.
    velk_sim(service, "fail", 4099)
    wait.until(card_cleared)
    assert status_of(browser).get_attribute("data-error") == "reader_unavailable"
    velk_sim(service, "place", sample(expired))
    velk_sim(service, "fail", "none")
    # The error line goes within a second of the reader's return.
    WebDriverWait(browser, 1, poll_frequency=0.05).until(no_error)
    wait.until(shows(expired))
    assert verdict_of(browser)[:2] == ["expired", "已过期"]
    never_again(valid_holder)

    # The same across a restart of the service, the valid card on screen
    # before and the expired one on the reader after.
    velk_sim(service, "remove")
    wait.until(card_cleared)
    velk_sim(service, "place", sample(valid))
    wait.until(shows(valid))
    browser.execute_script(RECORD_SHOWN)
    service.stop()
    wait.until(card_cleared)
    wait.until(lambda b: status_of(b).get_attribute("data-error") == "not_running")
    start_service("--allow-origin", origin, "--poll-ms", 100, listen=service.host,
                  name="back", env={"MOXSIM_CARD": str(sample(expired))})
    # The page tries the service again at least every second.
    WebDriverWait(browser, 1.5, poll_frequency=0.05).until(no_error)
    wait.until(shows(expired))
    assert verdict_of(browser)[:2] == ["expired", "已过期"]
    assert expired_holder in browser.find_element(By.ID, "fields").text
    never_again(valid_holder)


@pytest.fixture(scope="session")
def axe_source():
    """axe-core from npm, installed once into the build tree."""
    script = NODE_DIR / "node_modules" / "axe-core" / "axe.min.js"
    if not script.exists():
        NODE_DIR.mkdir(parents=True, exist_ok=True)
        subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--silent",
                        "--prefix", str(NODE_DIR), f"axe-core@{AXE_VERSION}"],
                       check=True, timeout=240, capture_output=True)
    return script.read_text(encoding="utf-8")


def serious_violations(browser, axe_source):
    """axe-core's violations of impact serious or critical on the page as
    it is: [rule, impact, first elements]."""
    browser.execute_script(axe_source)
    found = browser.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document, {resultTypes: ['violations']}).then(
            (r) => done(r.violations.map((v) => [v.id, v.impact,
                                                  v.nodes.slice(0, 3).map((n) => n.target.join(' '))])),
            (e) => done([['axe failed', 'critical', [String(e)]]]));""")
    return [violation for violation in found if violation[1] in ("serious", "critical")]


def focused(browser):
    return browser.execute_script("return document.activeElement.id")


@pytest.mark.parametrize("lang", LANGUAGES)
def test_for_every_eye_and_hand(browser, origin, start_service, axe_source, lang):
    """Focus on 读卡 and its shortcut, the verdict as a live region, and no
    serious accessibility fault idle, with a valid card, the expired card
    and an error."""
    service = start_service("--allow-origin", origin)
    service.control(card_file_name="resident-id")
    open_page(browser, origin, service, lang=lang, clear=0)
    read = browser.find_element(By.ID, "read")
    assert focused(browser) == "read"
    assert read.text.endswith("F2") and read.get_attribute("aria-keyshortcuts") == "F2"
    assert serious_violations(browser, axe_source) == [], "idle"

    # The shortcut reads; the focus is back on 读卡 after the read.
    browser.switch_to.active_element.send_keys(Keys.F2)
    WebDriverWait(browser, 10).until(lambda b: status_of(b).get_attribute("data-state") == "done")
    assert verdict_of(browser)[0] == "valid"
    assert browser.find_element(By.ID, "verdict").get_attribute("role") == "status"
    assert focused(browser) == "read"
    assert serious_violations(browser, axe_source) == [], "valid"

    service.control(card_file_name="permanent-residence")
    press_read(browser)
    assert verdict_of(browser)[0] == "expired"
    assert browser.find_element(By.ID, "verdict").get_attribute("role") == "alert"
    assert focused(browser) == "read"
    assert serious_violations(browser, axe_source) == [], "expired"

    service.control(card="absent")
    assert press_read(browser).get_attribute("data-error") == "no_card"
    assert status_of(browser).get_attribute("role") == "status"
    assert focused(browser) == "read"
    assert serious_violations(browser, axe_source) == [], "error"


FONT_SIZES = """
    const fields = [...document.querySelectorAll('#fields td')];
    const size = (e) => parseFloat(getComputedStyle(e).fontSize);
    return {fields: Math.min(...fields.map(size)), status: size(document.getElementById('status-text')),
            read: size(document.getElementById('read')), clear: size(document.getElementById('clear')),
            verdict: size(document.getElementById('verdict-reason'))};"""


def test_the_browser_font_size_scales_the_page(browser, origin, start_service):
    service = start_service("--allow-origin", origin)
    velk_sim(service, "place", sample("permanent-residence"))
    open_page(browser, origin, service, lang="zh", clear=0)
    press_read(browser)
    normal = browser.execute_script(FONT_SIZES)
    # A browser whose user chose a 32 px font (its own session: the
    # setting is the profile's).
    with chromium(font_size=32) as large:
        open_page(large, origin, service, lang="zh", clear=0)
        press_read(large)
        sizes = large.execute_script(FONT_SIZES)
        assert all(size >= 28 for size in sizes.values()), sizes
        assert all(sizes[key] == 2 * normal[key] for key in sizes), (normal, sizes)
        screenshot(large, "velk-serve-page-zh-32px.png")


def test_photo_enlarges_sharp_and_goes_with_the_card(browser, origin, start_service):
    service = start_service("--allow-origin", origin)
    velk_sim(service, "place", sample("resident-id"))
    open_page(browser, origin, service, lang="zh", clear=0)
    press_read(browser)
    button = browser.find_element(By.ID, "photo-button")
    photo = browser.find_element(By.ID, "photo")
    assert photo.size["width"] == 102
    assert photo.value_of_css_property("image-rendering") == "pixelated"

    button.click()
    assert photo.size["width"] == 306 and button.get_attribute("aria-expanded") == "true"
    screenshot(browser, "velk-serve-page-zh-photo.png")
    button.send_keys(Keys.ENTER)
    assert photo.size["width"] == 102 and button.get_attribute("aria-expanded") == "false"
    button.send_keys(Keys.ENTER)
    assert photo.size["width"] == 306

    # Cleared with the card: the next card's photo starts small.
    browser.find_element(By.ID, "clear").click()
    assert card_cleared(browser)
    press_read(browser)
    assert photo.size["width"] == 102 and button.get_attribute("aria-expanded") == "false"


def test_waiting_counts_down_and_cancel_frees_the_reader(browser, origin, start_service):
    service = start_service("--allow-origin", origin)
    service.control(card="absent")
    open_page(browser, origin, service, lang="zh")
    browser.find_element(By.ID, "wait").click()
    browser.find_element(By.ID, "read").click()
    wait = WebDriverWait(browser, 10, poll_frequency=0.05)

    def seconds_left(b):
        found = re.search(r"还剩 (\d+) 秒", status_of(b).text)
        return int(found.group(1)) if found else None

    first = wait.until(seconds_left)
    assert first <= 30
    wait.until(lambda b: seconds_left(b) is not None and seconds_left(b) < first)
    cancel = browser.find_element(By.ID, "cancel")
    assert cancel.is_displayed() and focused(browser) == "cancel"
    assert wait_for_calls(service, "MOX_StartFindIDCard", 2)

    cancel.click()
    wait.until(lambda b: status_of(b).text == "已取消读卡。")
    assert not cancel.is_displayed() and focused(browser) == "read"
    # The service stops waiting at once: no more looks for the card that
    # nobody waits for, and the next read has the reader.
    assert wait_for_log(service, "client hung up")
    # The page follows the reader meanwhile: its looks come every 250 ms,
    # a read's every 100 ms.
    looks = service.calls().count("MOX_StartFindIDCard")
    time.sleep(1.0)
    assert service.calls().count("MOX_StartFindIDCard") - looks <= 6
    service.control(card="present")
    browser.find_element(By.ID, "wait").click()
    assert press_read(browser).get_attribute("data-state") == "done"
    assert service.calls().count("MOX_ReadBaseMsg") == 1


def wait_for_calls(service, function, count, timeout=10):
    end = time.monotonic() + timeout
    while service.calls().count(function) < count:
        if time.monotonic() > end:
            return False
        time.sleep(0.05)
    return True


def wait_for_log(service, text, timeout=10):
    end = time.monotonic() + timeout
    while text not in service.log_text():
        if time.monotonic() > end:
            return False
        time.sleep(0.05)
    return True


class HealthStub(BaseHTTPRequestHandler):
    """Answers GET /v1/health with `answer`, to any origin (and its
    preflight: an earlier test leaves a token in the tab)."""
    answer = {}

    def do_OPTIONS(self):
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Headers", "Authorization, Content-Type")
        self.send_header("Access-Control-Allow-Methods", "GET, POST")
        self.end_headers()

    def do_GET(self):
        body = json.dumps(self.answer if self.path == "/v1/health" else {"error": "not_found"})
        self.send_response(200 if self.path == "/v1/health" else 404)
        self.send_header("Content-Type", "application/json")
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body.encode())

    def log_message(self, *args):
        pass


def test_simulated_reader_shows_a_banner(browser, origin):
    server = ThreadingHTTPServer(("127.0.0.1", 0), HealthStub)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    address = f"http://127.0.0.1:{server.server_address[1]}"
    banner = lambda b: b.find_element(By.ID, "simulated")
    try:
        for simulated, lang, words in ((True, "zh", "模拟读卡器"), (True, "en", "Simulated reader"),
                                       (False, "zh", None)):
            HealthStub.answer = {"service": "velk-serve", "version": "1.0.0",
                                 "status": "degraded" if simulated else "ok",
                                 "reason": "simulated_reader" if simulated else None,
                                 **({"simulated": True} if simulated else {})}
            open_page(browser, origin, address, lang=lang)
            if words:
                WebDriverWait(browser, 5).until(lambda b: banner(b).is_displayed())
                assert words in banner(browser).text
                assert browser.execute_script(
                    "return getComputedStyle(arguments[0]).backgroundColor", banner(browser)) == RED
            else:
                time.sleep(0.5)
                assert not banner(browser).is_displayed()
    finally:
        server.shutdown()
        server.server_close()


def test_says_the_browser_will_ask_for_the_local_network(browser, origin, start_service):
    if "localNetworkPermission" not in (WEB_DIR / "velk-serve-client.js").read_text():
        pytest.skip("the client does not ask the browser for its local network permission")
    service = start_service("--allow-origin", origin)
    script = browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
        const query = navigator.permissions.query.bind(navigator.permissions);
        navigator.permissions.query = (d) => /local|loopback/.test(d.name)
            ? Promise.resolve({state: 'prompt'}) : query(d);"""})
    try:
        open_page(browser, origin, service, lang="zh")
        notice = browser.find_element(By.ID, "permission")
        WebDriverWait(browser, 5).until(lambda b: notice.is_displayed())
        assert "允许" in notice.text
        press_read(browser)
        assert not notice.is_displayed()
    finally:
        browser.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                {"identifier": script["identifier"]})


def test_screenshots_for_the_readme(browser, origin, start_service):
    """The card velk-serve serves when started as the README says, in
    English; the expired sample placed with velk-sim, in Chinese."""
    service = start_service("--allow-origin", origin)
    open_page(browser, origin, service, lang="en", clear=0)
    press_read(browser)
    assert verdict_of(browser)[0] == "valid"
    screenshot(browser, "velk-serve-page-en.png")
    velk_sim(service, "place", sample("permanent-residence"))
    open_page(browser, origin, service, lang="zh", clear=0)
    press_read(browser)
    assert verdict_of(browser)[:2] == ["expired", "已过期"]
    screenshot(browser, "velk-serve-page-zh.png")


# Chromium's managed policies: a file of the test's own, removed afterwards.
MANAGED_POLICIES = Path("/etc/chromium/policies/managed")


@contextlib.contextmanager
def managed_policy(text):
    created = [folder for folder in (MANAGED_POLICIES, *MANAGED_POLICIES.parents)
               if not folder.exists()]
    try:
        MANAGED_POLICIES.mkdir(parents=True, exist_ok=True)
        policy = MANAGED_POLICIES / f"velk-serve-test-{os.getpid()}.json"
        policy.write_text(text, encoding="utf-8")
    except OSError as error:
        pytest.skip(f"chromium's managed policies cannot be written here: {error}")
    try:
        yield
    finally:
        policy.unlink(missing_ok=True)
        for folder in created:  # the folders this test made, innermost first
            with contextlib.suppress(OSError):
                folder.rmdir()


def printed_policy(*args):
    done = subprocess.run([*EMULATOR, str(VELK_SERVE), "--browser-policy", *args],
                          env={"VELK_SERVE_DEFAULT_CONFIG": "/nonexistent/velk-serve.toml"},
                          capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, done.stderr
    return done.stdout


def client_read(browser, service):
    """What the client in the page gives for a read: the card's kind or the
    error's code and permission, and the permission asked afterwards."""
    return browser.execute_async_script("""
        const [url, done] = arguments;
        import('./velk-serve-client.js').then(async ({ VelkServe }) => {
          const client = new VelkServe({ url });
          let outcome;
          try {
            outcome = (await client.readCard({ photo: 'none' })).kind_key;
          } catch (error) {
            outcome = [error.code, error.permission];
          }
          done([outcome, await client.localNetworkPermission()]);
        });""", service.url)


# The address the browser takes the page's to be, whether the managed
# policy is installed, and then: what the page shows after Read, what the
# client gives, and the page's local network permission after the read.
ADDRESS_SPACES = [
    ("loopback", None, False, ("done", ""), "resident-id", "prompt"),
    ("local", "local", False, ("done", ""), "resident-id", "prompt"),
    ("public", "public", False, ("error", "local_network_blocked"),
     ["local_network_blocked", "denied"], "denied"),
    ("public with the policy", "public", True, ("done", ""), "resident-id", "granted"),
]


@pytest.mark.parametrize("space,override,policy,shown,client,permission", ADDRESS_SPACES,
                         ids=[row[0] for row in ADDRESS_SPACES])
def test_a_page_on_another_address_space(web_server, start_service, space, override, policy,
                                         shown, client, permission):
    origin = f"http://127.0.0.1:{web_server}"
    service = start_service("--allow-origin", origin)
    flags = [f"--ip-address-space-overrides=127.0.0.1:{web_server}={override}"] if override else []
    with contextlib.ExitStack() as stack:
        if policy:
            printed = printed_policy("chromium", "--allow-origin", origin)
            stack.enter_context(managed_policy(printed))
        browser = stack.enter_context(chromium(*flags))
        open_page(browser, origin, service, lang="en")
        status = press_read(browser)
        assert (status.get_attribute("data-state"), status.get_attribute("data-error")) == shown, \
            status.text
        assert client_read(browser, service) == [client, permission]
        if shown[1]:
            assert "not running" not in status.text, "the page blames the service"


def tab_shows(browser, key):
    return bool(browser.find_elements(By.CSS_SELECTOR, f'#fields tr[data-key="{key}"]'))


def until_every_tab(browser, tabs, shows, timeout):
    """Seconds until `shows` holds in every tab; fails after `timeout`."""
    started = time.monotonic()
    waiting = list(tabs)
    while waiting:
        assert time.monotonic() - started < timeout, f"{len(waiting)} tabs still waiting"
        for tab in list(waiting):
            browser.switch_to.window(tab)
            if shows(browser):
                waiting.remove(tab)
    return time.monotonic() - started


def test_ten_tabs_in_automatic_mode_share_one_event_stream(web_server, start_service):
    """A browser opens six connections to one address: a stream per tab
    would leave no connection for any tab's read."""
    origin = f"http://127.0.0.1:{web_server}"
    service = start_service("--allow-origin", origin, "--poll-ms", 100)
    velk_sim(service, "remove")
    with chromium() as browser:
        tabs = []
        for number in range(10):
            if number:
                browser.switch_to.new_window("tab")
            tabs.append(browser.current_window_handle)
            open_page(browser, origin, service, lang="zh", auto=1)
            # The first tab listens before the next opens: it holds the stream.
            WebDriverWait(browser, 10, poll_frequency=0.05).until(
                lambda b: status_of(b).get_attribute("data-state") == "waiting")

        velk_sim(service, "place", sample("resident-id"))
        key, _ = card_name("resident-id")
        # Within a second here; without the shared stream, never.
        until_every_tab(browser, tabs, lambda b: tab_shows(b, key), 10)
        velk_sim(service, "remove")
        until_every_tab(browser, tabs, card_cleared, 10)

        # The tab holding the stream closes: another takes it over.
        browser.switch_to.window(tabs[0])
        browser.close()
        velk_sim(service, "place", sample("permanent-residence"))
        key, holder = card_name("permanent-residence")
        until_every_tab(browser, tabs[1:], lambda b: tab_shows(b, key), 10)
        assert shown_row(browser, key)[1] == holder

        # The stream's own loss reaches every tab too.
        service.stop()
        until_every_tab(browser, tabs[1:],
                        lambda b: status_of(b).get_attribute("data-error") == "not_running", 10)


def automatic_tabs(browser, origin, service, count):
    """`count` tabs of the page in automatic mode, the first holding the
    shared stream (each listens before the next opens)."""
    tabs = []
    for number in range(count):
        if number:
            browser.switch_to.new_window("tab")
        tabs.append(browser.current_window_handle)
        open_page(browser, origin, service, lang="zh", auto=1)
        WebDriverWait(browser, 10, poll_frequency=0.05).until(
            lambda b: status_of(b).get_attribute("data-state") == "waiting")
    return tabs


# The tab holding the stream frozen as Chromium freezes a background tab:
# it lets go on `freeze`; or, where it never hears that event, it stops
# its heartbeat and the others take the stream over.
FREEZES = {
    "lets go on freeze": "",
    "stops without a word": """
        window.addEventListener('freeze', (e) => e.stopImmediatePropagation(), true);""",
}


@pytest.mark.parametrize("freeze", list(FREEZES), ids=list(FREEZES))
def test_a_frozen_tab_does_not_silence_the_others(web_server, start_service, freeze):
    origin = f"http://127.0.0.1:{web_server}"
    service = start_service("--allow-origin", origin, "--poll-ms", 100)
    velk_sim(service, "remove")
    with chromium() as browser:
        tabs = automatic_tabs(browser, origin, service, 3)
        browser.switch_to.window(tabs[0])
        if FREEZES[freeze]:
            browser.execute_script(FREEZES[freeze])
        browser.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "frozen"})
        velk_sim(service, "place", sample("resident-id"))
        key, holder = card_name("resident-id")
        until_every_tab(browser, tabs[1:], lambda b: tab_shows(b, key), 20)
        assert shown_row(browser, key)[1] == holder

        # Back from the freeze, the tab follows the one that took over.
        browser.switch_to.window(tabs[0])
        browser.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "active"})
        velk_sim(service, "remove")
        until_every_tab(browser, tabs, card_cleared, 10)
        velk_sim(service, "place", sample("permanent-residence"))
        key, _ = card_name("permanent-residence")
        until_every_tab(browser, tabs, lambda b: tab_shows(b, key), 10)


def test_a_forged_fatal_on_the_channel_stops_no_tab(web_server, start_service):
    """Any script of the origin can post on the tabs' channel: a made-up
    "the stream was refused" leaves automatic mode on everywhere, and a
    real refusal still turns it off in every tab."""
    origin = f"http://127.0.0.1:{web_server}"
    service = start_service("--allow-origin", origin, "--poll-ms", 100)
    velk_sim(service, "remove")
    with chromium() as browser:
        tabs = automatic_tabs(browser, origin, service, 3)
        # The channel's name: the client's, for the service without a token.
        browser.execute_script("""
            const channel = new BroadcastChannel(`velk-serve-client events ${arguments[0]} 811c9dc5`);
            channel.postMessage({kind: 'fatal', error: {code: 'token_wrong', status: 401,
                                                        message: 'forged'}});
            channel.close();""", service.url)
        time.sleep(0.5)
        for tab in tabs:
            browser.switch_to.window(tab)
            assert browser.find_element(By.ID, "auto").is_selected()
            assert status_of(browser).get_attribute("data-error") != "token_wrong"
        velk_sim(service, "place", sample("resident-id"))
        key, _ = card_name("resident-id")
        until_every_tab(browser, tabs, lambda b: tab_shows(b, key), 10)
    # A refusal that is real still reaches every tab: each one's own stream
    # is refused in its turn.
    token_file = service.folder / "token"
    token_file.write_text("kept-from-the-page\n", encoding="utf-8")
    token_file.chmod(0o600)
    guarded = start_service("--allow-origin", origin, "--token-file", token_file, name="guarded")
    with chromium() as browser:
        tabs = []
        for number in range(3):
            if number:
                browser.switch_to.new_window("tab")
            tabs.append(browser.current_window_handle)
            open_page(browser, origin, guarded, lang="zh", auto=1)
        until_every_tab(browser, tabs, lambda b: status_of(b).get_attribute("data-error") ==
                        "token_missing" and not b.find_element(By.ID, "auto").is_selected(), 10)
