// The sample page of velk-serve: reads the card on the reader of this
// computer through the local service and shows it. Plain JavaScript, no
// build step; every text from the card goes into the page as text, never
// as HTML.
"use strict";

const DEFAULT_SERVICE = "http://127.0.0.1:47701";
const WAIT_MS = 30000;

const DATE_LABELS = {
  birth_date: "Date of birth",
  valid_from: "Valid from",
  valid_until: "Valid until",
};

const CHECK_LABELS = {
  number_check: "Check character of the number",
  previous_number_check: "Check character of the previous number",
  birth_date: "Date of birth against the number",
  gender: "Gender against the number",
  region: "Region of the number",
  validity: "Valid today",
};

// What each failure of the service means for the person at the counter.
const FAILURE_TEXT = {
  no_card: "No card found: place the card on the reader and try again.",
  reader_unavailable:
    "The card reader is not available: check that it is plugged in, then try again.",
  card_removed: "The card was moved during the read: leave it on the reader and try again.",
  reader_busy: "The reader is busy with another read: try again in a moment.",
  unreadable_card:
    "The card's data could not be decoded. Try again; if it keeps failing, the card may be damaged.",
  decoder_missing:
    "The service cannot decode photos: its photo decoder is not installed. Ask your administrator.",
  token_missing: "The service needs an access token: enter it under Settings.",
  token_wrong: "The access token is not the service's: check it under Settings.",
};

const $ = (id) => document.getElementById(id);

function serviceAddress() {
  return $("service").value.trim().replace(/\/+$/, "") || DEFAULT_SERVICE;
}

function setStatus(state, text, error) {
  const status = $("status");
  status.dataset.state = state;
  status.dataset.error = error || "";
  status.textContent = text;
}

function row(table, label, value, className) {
  const tr = table.insertRow();
  const th = document.createElement("th");
  th.textContent = label;
  tr.appendChild(th);
  const td = tr.insertCell();
  td.textContent = value;
  if (className) td.className = className;
  return tr;
}

function showCard(card) {
  $("kind").textContent = card.kind_name;
  const labels = card.field_labels || {};
  const fields = $("fields");
  fields.replaceChildren();
  for (const [key, text] of Object.entries(card.fields)) {
    if (text !== "") row(fields, labels[key] || key, text).dataset.key = key;
  }

  const dates = $("dates");
  dates.replaceChildren();
  for (const [key, date] of Object.entries(card.dates || {})) {
    row(dates, DATE_LABELS[key] || key, date === null ? "long-term or none" : date);
  }
  if (card.validity) {
    const v = card.validity;
    const detail =
      v.days_left != null ? `, ${v.days_left} days left` :
      v.days_past != null ? `, ${v.days_past} days ago` :
      v.days_until_start != null ? `, starts in ${v.days_until_start} days` : "";
    row(dates, "Validity", v.state.replace(/_/g, " ") + detail);
  }

  const checks = $("checks");
  checks.replaceChildren();
  for (const [key, check] of Object.entries(card.checks || {})) {
    const mark = { ok: "✔ ok", failed: "✘ failed", not_applicable: "– n/a" }[check.result];
    row(checks, CHECK_LABELS[key] || key, `${mark || check.result}: ${check.reason}`,
        `result-${check.result}`);
  }

  const photo = $("photo");
  photo.hidden = !card.photo;
  if (card.photo) photo.src = card.photo;
  $("card").hidden = false;
}

// A fetch that failed outright: either nothing listens at the address, or
// the service refused this page's origin (the browser then hides the
// answer). A request that needs no permission tells the two apart.
async function explainUnreachable() {
  try {
    await fetch(serviceAddress() + "/v1/health", { mode: "no-cors", cache: "no-store" });
    setStatus("refused",
      `The service is running but does not allow this page (${location.origin}). ` +
      `Start it with --allow-origin ${location.origin}.`, "origin_refused");
  } catch {
    setStatus("error",
      `The service is not running: start velk-serve on this computer (${serviceAddress()}).`,
      "not_running");
  }
}

async function readCard() {
  const waiting = $("wait").checked;
  $("read").disabled = true;
  setStatus("busy", waiting ? "Waiting for a card…" : "Reading the card…");
  const headers = { "Content-Type": "application/json" };
  const token = $("token").value.trim();
  if (token) headers.Authorization = `Bearer ${token}`;
  let answer;
  try {
    answer = await fetch(serviceAddress() + "/v1/read", {
      method: "POST",
      headers,
      cache: "no-store",
      body: JSON.stringify({ wait_ms: waiting ? WAIT_MS : 0, photo: "png" }),
    });
  } catch {
    $("read").disabled = false;
    return explainUnreachable();
  }
  $("read").disabled = false;
  let body = null;
  try {
    body = await answer.json();
  } catch {
    return setStatus("error", `The service gave an answer this page cannot read (HTTP ${answer.status}).`);
  }
  if (answer.ok) {
    showCard(body);
    return setStatus("done", "Card read.");
  }
  $("card").hidden = true;
  const text = FAILURE_TEXT[body.error] || `The service refused the read: ${body.message}.`;
  const reader = body.status != null ? ` (${body.step}: status ${body.status}, ${body.status_text})` : "";
  setStatus("error", text + reader, body.error);
}

function init() {
  const fromQuery = new URLSearchParams(location.search).get("service");
  $("service").value = fromQuery || DEFAULT_SERVICE;
  $("read").addEventListener("click", readCard);
}

init();
