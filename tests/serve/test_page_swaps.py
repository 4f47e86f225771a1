"""The counter page in headless chromium follows the card on the reader in
both modes: one customer's card swapped for the next with gaps of 0 to 150
ms without a card, on a reader that gives each card its own serial and on
one that writes the same bytes for every card; the previous holder never
stays on screen while the next card lies on the reader for longer than one
look at the reader (with a margin for a loaded machine: the exact times
are the events benchmark's). Manual mode clears a card taken away, or keeps
it greyed as gone with ?keep=1; after the clear time a card still on the
reader is said to be there; the automatic tick is remembered per page and
nothing of a card is; the expiring-soon threshold is the page's setting.

VELK_SCREENSHOT_DIR (as for test_browser.py) gets velk-serve-page-zh-gone.png,
a card kept greyed as gone, and velk-serve-page-zh-expiring.png, a card with
30 days left."""

import datetime
import time

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from event_stream import sample, velk_sim
from serve_harness import TODAY, card_name
from test_browser import (axe_source, browser, card_cleared, made_card, open_page,  # noqa: F401
                          origin, press_read, screenshot, serious_violations, status_of,
                          verdict_of, web_server)

A, B = "resident-id", "residence-permit"
POLL_MS = 250  # the service's default
CARD_LOOK_MS = 100  # while a card lies on a reader that has not shown serials per card
# What a loaded machine adds to one look: the event's way to the page and
# the page's work.
MARGIN_MS = 500

# Every change of what the page shows, as [time in ms, the fields' text, ""
# while no current card is shown].
RECORD = """
    window.shownLog = [];
    const card = document.getElementById('card');
    const note = () => window.shownLog.push([Date.now(),
        card.hidden || card.classList.contains('gone') ? ''
            : document.getElementById('fields').textContent]);
    new MutationObserver(note).observe(card, {attributes: true, childList: true, subtree: true});
    note();"""


def holder(name):
    return card_name(name)[1]


def shows(name):
    key, text = card_name(name)
    return lambda b: (not b.find_element(By.ID, "card").get_attribute("hidden") and
                      text in b.find_element(By.ID, "fields").text)


def overlap_ms(log, previous, placed_ms):
    """How long after `placed_ms` the page still showed `previous`."""
    showing = False
    for at, text in log:
        if at > placed_ms:
            if showing and previous not in text:
                return at - placed_ms
        showing = previous in text
    return float("inf") if showing else 0


# (serials, mode, gaps in ms between lifting one card and placing the next)
SWAPS = [
    ("per_card", "auto", [0, 50, 100, 150]),
    ("per_card", "manual", [0, 50, 100, 150]),
    # Such a reader sees a swap only when a look finds it empty: a gap
    # longer than a look always is.
    ("same", "auto", [150, 200]),
    ("same", "manual", [150, 200]),
]


@pytest.mark.parametrize("serials,mode,gaps", SWAPS,
                         ids=[f"{serials}-{mode}" for serials, mode, _ in SWAPS])
def test_the_previous_holder_never_stays_on_screen(browser, origin, start_service, serials, mode,
                                                   gaps):
    service = start_service("--allow-origin", origin)
    velk_sim(service, "serial", serials)
    velk_sim(service, "place", sample(A))
    query = {"lang": "zh", "clear": 0, "auto": 1 if mode == "auto" else 0}
    open_page(browser, origin, service, **query)
    wait = WebDriverWait(browser, 10, poll_frequency=0.02)
    if mode == "manual":
        press_read(browser)
    wait.until(shows(A))
    window_ms = (POLL_MS if serials == "per_card" else CARD_LOOK_MS) + MARGIN_MS
    on_reader = A
    for gap in gaps:
        following = B if on_reader == A else A
        browser.execute_script(RECORD)
        velk_sim(service, "swap", sample(following), "--gap", gap)
        placed_ms = time.time() * 1000
        if mode == "auto":
            wait.until(shows(following))
        else:
            wait.until(card_cleared)
            # The next card is on the reader: the page says so, and reads it.
            wait.until(lambda b: "读卡器上有证件" in status_of(b).text)
            press_read(browser)
            wait.until(shows(following))
        log = browser.execute_script("return window.shownLog")
        late = overlap_ms(log, holder(on_reader), placed_ms)
        assert late <= window_ms, (gap, late, log)
        on_reader = following


def test_manual_mode_lets_go_of_a_card_it_can_no_longer_follow(browser, origin, start_service):
    service = start_service("--allow-origin", origin, "--poll-ms", 100)
    open_page(browser, origin, service, lang="zh", clear=0)
    press_read(browser)
    wait = WebDriverWait(browser, 5, poll_frequency=0.05)
    # The service gone: the card goes with it, and the page says why.
    service.stop()
    wait.until(card_cleared)
    assert status_of(browser).get_attribute("data-error") == "not_running"
    # Back on its port: the message goes; the card on the reader is read afresh.
    start_service("--allow-origin", origin, "--poll-ms", 100, listen=service.host, name="back")
    wait.until(lambda b: status_of(b).get_attribute("data-state") == "idle")
    assert press_read(browser).get_attribute("data-state") == "done"


def test_kept_greyed_as_gone_never_as_current(browser, origin, start_service, axe_source):
    service = start_service("--allow-origin", origin)
    open_page(browser, origin, service, lang="zh", keep=1, clear=0)
    press_read(browser)
    velk_sim(service, "remove")
    wait = WebDriverWait(browser, 5, poll_frequency=0.05)
    wait.until(lambda b: b.find_element(By.ID, "card-gone").is_displayed())
    card = browser.find_element(By.ID, "card")
    assert "gone" in card.get_attribute("class")
    assert browser.find_element(By.ID, "card-gone").text == "证件已移开"
    assert verdict_of(browser) is None, "no verdict for a card that is gone"
    assert browser.execute_script("return getComputedStyle(arguments[0]).filter", card) == \
        "grayscale(1)"
    assert "仅供参考" in status_of(browser).text
    assert serious_violations(browser, axe_source) == []
    screenshot(browser, "velk-serve-page-zh-gone.png")
    # The next card read is current again.
    velk_sim(service, "back")
    press_read(browser)
    assert not browser.find_element(By.ID, "card-gone").is_displayed()
    assert verdict_of(browser)[0] == "valid"


def test_the_automatic_tick_is_remembered_per_page(browser, origin, start_service):
    service = start_service("--allow-origin", origin)
    open_page(browser, origin, service, lang="zh")
    browser.execute_script("localStorage.clear()")
    open_page(browser, origin, service, lang="zh")
    auto = browser.find_element(By.ID, "auto")
    assert not auto.is_selected() and not browser.find_element(By.ID, "auto-note").is_displayed()
    auto.click()
    note = browser.find_element(By.ID, "auto-note")
    assert note.is_displayed() and "不保存任何证件信息" in note.text
    WebDriverWait(browser, 5).until(lambda b: b.find_element(By.ID, "card").is_displayed())
    open_page(browser, origin, service, lang="zh")
    assert browser.find_element(By.ID, "auto").is_selected(), "remembered"
    stored = browser.execute_script(
        "return Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage[k]]))")
    assert stored == {"velk-serve.auto:/index.html": "1"}, stored
    # The page's address goes first; unticked, remembered so.
    open_page(browser, origin, service, lang="zh", auto=0)
    assert not browser.find_element(By.ID, "auto").is_selected()
    browser.find_element(By.ID, "auto").click()
    browser.find_element(By.ID, "auto").click()
    open_page(browser, origin, service, lang="zh")
    assert not browser.find_element(By.ID, "auto").is_selected()


def days_from_today(days):
    """A date `days` after the day the services of this run judge on."""
    return (datetime.date.fromisoformat(TODAY) + datetime.timedelta(days=days)).strftime("%Y%m%d")


# (?soon=, days left on the card, verdict)
SOON = [(None, 30, "expiring"), (None, 31, "valid"), ("60", 56, "expiring"), ("0", 3, "valid"),
        ("no number", 10, "expiring")]


def test_expiring_soon_is_the_pages_setting(browser, origin, start_service, tmp_path, axe_source):
    service = start_service("--allow-origin", origin)
    for number, (soon, days, verdict) in enumerate(SOON):
        folder = tmp_path / str(number)
        folder.mkdir()
        velk_sim(service, "place", made_card(folder, {"valid_until": days_from_today(days)}))
        query = {"lang": "zh"} if soon is None else {"lang": "zh", "soon": soon}
        open_page(browser, origin, service, **query)
        press_read(browser)
        shown = verdict_of(browser)
        assert shown[0] == verdict, (soon, days, shown)
        assert f"还剩 {days} 天" in shown[2]
        if verdict == "expiring":
            assert serious_violations(browser, axe_source) == []
            if days == 30:
                screenshot(browser, "velk-serve-page-zh-expiring.png")
