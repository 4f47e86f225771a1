"""The JavaScript client in a plain page, without a bundler, in headless
chromium: the client's package as npm lays it out in node_modules, imported
by its package name through an import map and by its relative path, and
asking a running velk-serve for its health. A bare package name without the
map resolves to nothing in a browser, which is why the README shows both."""

import functools
import json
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
from selenium.webdriver.support.ui import WebDriverWait

CLIENT = Path(__file__).parents[2] / "clients" / "js"
CALL_HEALTH = """
const url = new URLSearchParams(location.search).get("service");
new VelkServe({ url }).health().then(
  (answer) => { document.documentElement.dataset.result = JSON.stringify(answer); },
  (error) => { document.documentElement.dataset.result = `${error.name} ${error.code}`; });
"""
# A module that cannot be resolved never runs; the page learns of it as an
# error of the window.
ON_ERROR = ('<script>addEventListener("error", (event) => '
            '{ document.documentElement.dataset.result = `error: ${event.message}`; });</script>\n')
PAGES = {
    "import-map": '<script type="importmap">\n'
                  '{"imports": {"velk-serve-client": "./node_modules/velk-serve-client/index.js"}}\n'
                  '</script>\n<script type="module">\nimport { VelkServe } from "velk-serve-client";\n',
    "relative-path": '<script type="module">\n'
                     'import { VelkServe } from "./node_modules/velk-serve-client/index.js";\n',
    "bare-name": '<script type="module">\nimport { VelkServe } from "velk-serve-client";\n',
}


class QuietHandler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    """A web project's folder on a loopback port: the client installed in
    node_modules as its package.json lists its files, and one page per form."""
    root = tmp_path_factory.mktemp("site")
    package = root / "node_modules" / "velk-serve-client"
    package.mkdir(parents=True)
    for name in json.loads((CLIENT / "package.json").read_text(encoding="utf-8"))["files"] + ["package.json"]:
        shutil.copy(CLIENT / name, package / name)
    for form, head in PAGES.items():
        (root / f"{form}.html").write_text(
            f'<!doctype html>\n<meta charset="utf-8">\n<title>{form}</title>\n{ON_ERROR}{head}{CALL_HEALTH}</script>\n',
            encoding="utf-8")
    server = ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=str(root)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    yield f"http://127.0.0.1:{server.server_address[1]}"
    server.shutdown()
    server.server_close()


@pytest.fixture(scope="module")
def browser():
    profile = tempfile.mkdtemp(prefix="velk-chromium-")
    options = Options()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=DriverService(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                              options=options)
    yield driver
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)


def result_of(browser, site, form, service_url, wait=10):
    """What the page's call came to: the answer's JSON, the error's name and
    code, or the window's error when the module did not load."""
    browser.get(f"{site}/{form}.html?service={service_url}")
    script = "return document.documentElement.dataset.result"
    WebDriverWait(browser, wait).until(lambda b: b.execute_script(script))
    return browser.execute_script(script)


@pytest.mark.parametrize("form", ["import-map", "relative-path"])
def test_plain_page_imports_the_client_and_asks_the_service(browser, site, start_service, form):
    service = start_service("--allow-origin", site)
    answer = json.loads(result_of(browser, site, form, service.url))
    assert answer["service"] == "velk-serve" and answer["status"] == "degraded"


def test_bare_package_name_without_an_import_map_loads_nothing(browser, site, start_service):
    service = start_service("--allow-origin", site)
    result = result_of(browser, site, "bare-name", service.url)
    assert result.startswith("error: ") and "velk-serve-client" in result, result
