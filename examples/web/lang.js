// Chooses the page's language and puts its texts into the page: `?lang=zh`
// or `?lang=en`, else the first of the browser's languages that the page
// has, else Chinese (the static page is Chinese, so that nothing English
// shows before this runs). A classic script, so that it runs from file:// too and
// tells a page opened so how to open it instead.
"use strict";
(function () {
  const tables = globalThis.VELK_PAGE_TEXTS;
  const params = new URLSearchParams(location.search);

  function preferred() {
    for (const tag of navigator.languages || [navigator.language || ""]) {
      const language = tag.toLowerCase().split(/[-;_]/)[0].trim();
      if (Object.hasOwn(tables, language)) return language;
    }
    return "zh";
  }

  const asked = params.get("lang");
  const lang = asked && Object.hasOwn(tables, asked) ? asked : preferred();
  const texts = tables[lang];
  globalThis.VELK_PAGE = { lang, texts };

  document.documentElement.lang = texts.htmlLang;
  document.title = texts.title;
  for (const element of document.querySelectorAll("[data-text]")) {
    element.textContent = texts[element.dataset.text];
  }
  for (const element of document.querySelectorAll("[data-placeholder]")) {
    element.placeholder = texts[element.dataset.placeholder];
  }
  for (const element of document.querySelectorAll("[data-title]")) {
    element.title = texts[element.dataset.title];
  }
  for (const element of document.querySelectorAll("[data-label]")) {
    element.setAttribute("aria-label", texts[element.dataset.label]);
  }
  document.getElementById("photo").alt = texts.photoAlt;
  document.getElementById("language").lang = lang === "zh" ? "en" : "zh-CN";

  const other = new URLSearchParams(params);
  other.set("lang", lang === "zh" ? "en" : "zh");
  document.getElementById("language").href = "?" + other;

  // A file's origin is "null", shared by every local file and sandboxed
  // frame; the service refuses it, and rightly.
  if (location.protocol === "file:") {
    const status = document.getElementById("status");
    status.dataset.state = "error";
    status.dataset.error = "file";
    document.getElementById("status-text").textContent = texts.failures.file.say;
    document.getElementById("status-code").textContent = "file";
    document.getElementById("status-detail").textContent = texts.failures.file.detail();
    document.getElementById("status-details").hidden = false;
    document.getElementById("read").disabled = true;
    document.getElementById("auto").disabled = true;
  }
})();
