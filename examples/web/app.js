// The sample page of velk-serve: reads the card on the reader of this
// computer through the local service, shows it with a verdict, and takes it
// off the screen again. Plain JavaScript, no build step; every text from
// the card goes into the page as text, never as HTML. Nothing from a card
// is ever stored in the browser: only the settings are (the service's
// address in localStorage, the token in sessionStorage, for this tab).
import { VelkServe, VelkServeError } from "./velk-serve-client.js";

const { texts: T } = globalThis.VELK_PAGE;
const COUNTRIES = globalThis.VELK_COUNTRIES || {};
const COUNTRY_NAME = globalThis.VELK_PAGE.lang === "zh" ? 1 : 0;

const DEFAULT_SERVICE = "http://127.0.0.1:47701";
const WAIT_MS = 30000;
const AUTO_WAIT_MS = 2000;
// A service back on its port is found within a second.
const RETRY_MAX_MS = 1000;
const DEFAULT_CLEAR_SECONDS = 120;
const SERVICE_SETTING = "velk-serve.service";
const TOKEN_SETTING = "velk-serve.token";

// Fields a clerk has no use for: the kind's letter is in the heading.
const HIDDEN_FIELDS = new Set(["trailer", "reserved", "reserved1", "reserved2", "reserved3",
                               "card_type", "link"]);
const NATIONALITY_FIELDS = new Set(["nationality", "code"]);

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);

function clearSecondsOf(text) {
  const seconds = Number(text);
  return text !== null && text.trim() !== "" && Number.isFinite(seconds) && seconds >= 0
    ? seconds
    : DEFAULT_CLEAR_SECONDS;
}
const clearSeconds = clearSecondsOf(params.get("clear"));

function serviceAddress() {
  return $("service").value.trim().replace(/\/+$/, "") || DEFAULT_SERVICE;
}

function client() {
  return new VelkServe({ url: serviceAddress(), token: $("token").value.trim() });
}

function setStatus(state, text, error) {
  const status = $("status");
  status.dataset.state = state;
  status.dataset.error = error || "";
  status.textContent = text;
}

// --- the card on screen ---------------------------------------------------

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

function fieldLabel(card, key) {
  const layout = T.layouts[card.kind_key] || {};
  return layout[key] || T.fields[key] || (card.field_labels || {})[key] || key;
}

// A date of the card once, as YYYY-MM-DD; null there is long-term.
function dateText(card, key, raw) {
  const dates = card.dates || {};
  if (dates[key] === null) return T.longTerm;
  return dates[key] || raw || "";
}

function countryText(code) {
  const names = COUNTRIES[code];
  return names ? `${names[COUNTRY_NAME]} (${code})` : code;
}

// The rows of the fields table: [record keys, label, text]. The validity
// dates make one row; the second permanent-residence layout keeps them in
// one block and its birth date only in the number.
function fieldRows(card) {
  const rows = [];
  const secondLayout = card.kind_key === "permanent-residence-v2";
  const validity = (keys) => [keys, fieldLabel(card, "validity"),
    T.dateRange(dateText(card, "valid_from"), dateText(card, "valid_until"))];
  for (const [key, text] of Object.entries(card.fields)) {
    if (text === "" || HIDDEN_FIELDS.has(key) || key === "valid_until") continue;
    if (key === "valid_from") {
      rows.push(validity("valid_from valid_until"));
    } else if (secondLayout && key === "block2") {
      rows.push(validity("block2"));
    } else if (key === "birth_date") {
      rows.push([key, fieldLabel(card, key), dateText(card, key, text)]);
    } else if (key === "gender") {
      rows.push([key, fieldLabel(card, key), T.genders[text] || text]);
      if (secondLayout && card.dates && card.dates.birth_date) {
        rows.push(["birth_date", fieldLabel(card, "birth_date"), card.dates.birth_date]);
      }
    } else if (NATIONALITY_FIELDS.has(key) && (key !== "code" || secondLayout)) {
      rows.push([key, fieldLabel(card, key), countryText(text)]);
    } else {
      rows.push([key, fieldLabel(card, key), text]);
    }
  }
  return rows;
}

// What a check's text may say of the card.
function checkContext(card) {
  return {
    number: "id_number" in card.fields ? T.fields.id_number : T.fields.card_number,
    kind: card.kind_key,
    validity: (card.validity || {}).state,
  };
}

function checkText(card, key, check) {
  const texts = T.checks[key];
  if (check.result === "not_applicable" || !texts || !texts[check.result]) {
    return check.result === "not_applicable" ? T.notApplicable : check.reason;
  }
  return texts[check.result](checkContext(card));
}

// Valid only when the card is valid today and every check passed; the
// dates come first, as they are what the clerk acts on.
function verdictOf(card) {
  const R = T.verdictReasons;
  const validity = card.validity || { state: "unknown" };
  const dates = card.dates || {};
  const failed = Object.entries(card.checks || {})
    .filter(([key, check]) => key !== "validity" && check.result === "failed");
  const more = failed.length > 0 ? R.moreFailed(failed.length) : "";
  switch (validity.state) {
    case "expired":
      return ["expired", R.expired(dates.valid_until, validity.days_past) + more];
    case "not_yet_valid":
      return ["not_yet_valid", R.notYetValid(dates.valid_from, validity.days_until_start) + more];
    case "valid":
      if (failed.length === 0) {
        return ["valid", dates.valid_until === null ? R.longTerm(dates.valid_from)
          : R.validUntil(dates.valid_until, validity.days_left)];
      }
      break;
    default:
      if (failed.length === 0) return ["checks_failed", R.validityUnknown];
  }
  const [key, check] = failed[0];
  const rest = failed.length > 1 ? R.moreFailed(failed.length - 1) : "";
  return ["checks_failed", checkText(card, key, check) + rest];
}

function showVerdict(card) {
  const [key, reason] = verdictOf(card);
  const verdict = $("verdict");
  verdict.dataset.verdict = key;
  $("verdict-word").textContent = T.verdicts[key];
  $("verdict-reason").textContent = reason;
  verdict.hidden = false;
}

function showCard(card) {
  $("kind").textContent = T.kinds[card.kind_key] || card.kind_name;
  const fields = $("fields");
  fields.replaceChildren();
  for (const [keys, label, text] of fieldRows(card)) row(fields, label, text).dataset.key = keys;

  const checks = $("checks");
  const reasons = $("reasons");
  checks.replaceChildren();
  reasons.replaceChildren();
  for (const [key, check] of Object.entries(card.checks || {})) {
    const mark = { ok: "✔", failed: "✘", not_applicable: "–" }[check.result] || "";
    const title = T.checkTitles[key] || key;
    const tr = row(checks, title, `${mark} ${checkText(card, key, check)}`,
                   `result-${check.result}`);
    tr.dataset.key = key;
    tr.title = check.reason;
    row(reasons, title, `${mark} ${check.reason}`);
  }

  const photo = $("photo");
  photo.hidden = !card.photo;
  if (card.photo) photo.src = card.photo;
  showVerdict(card);
  $("card").hidden = false;
  armClear();
}

// --- taking the card off the screen ---------------------------------------

let clearTimer = null;
let clearAt = 0;

function stopClearTimer() {
  clearInterval(clearTimer);
  clearTimer = null;
  $("countdown").textContent = "";
}

function armClear() {
  stopClearTimer();
  if (clearSeconds <= 0) return;
  clearAt = Date.now() + clearSeconds * 1000;
  clearTimer = setInterval(countDown, 250);
  countDown();
}

function countDown() {
  const left = Math.ceil((clearAt - Date.now()) / 1000);
  if (left > 0) {
    $("countdown").textContent = T.clearsIn(left);
    return;
  }
  clearCard();
  setStatus(auto.watching ? "waiting" : "idle", auto.watching ? T.autoWaiting : T.cleared);
}

function cardShown() {
  return !$("card").hidden;
}

// Removes the card from the page itself, not only from sight.
function clearCard() {
  stopClearTimer();
  $("card").hidden = true;
  $("verdict").hidden = true;
  delete $("verdict").dataset.verdict;
  for (const id of ["kind", "verdict-word", "verdict-reason"]) $(id).textContent = "";
  for (const id of ["fields", "checks", "reasons"]) $(id).replaceChildren();
  $("photo").removeAttribute("src");
}

// --- reading --------------------------------------------------------------

function failureText(error) {
  const F = T.failures;
  if (!(error instanceof VelkServeError)) return [F.other(String(error.message || error)), "error"];
  switch (error.code) {
    case "not_running":
      return [F.not_running(serviceAddress()), "error"];
    case "origin_refused":
      return [F.origin_refused(location.origin), "refused"];
    case "bad_answer":
      return [F.bad_answer(error.status), "error"];
    default: {
      const text = typeof F[error.code] === "string" ? F[error.code] : F.other(error.message);
      const detail = error.readerStatus != null
        ? T.readerDetail(error.step, error.readerStatus, error.statusText) : "";
      return [text + detail, "error"];
    }
  }
}

function showFailure(error) {
  const [text, state] = failureText(error);
  setStatus(state, text, error.code);
}

// The read in flight, if any: {controller, done}. One at a time from this
// page; a read the card outlived (removed, reader or service gone) is
// aborted, which also frees the reader for the next.
let inFlight = null;

// `stillWanted` says whether the card is still the one to show when the
// answer comes (in automatic mode the card may have gone meanwhile).
function readCard(waitMs, stillWanted = () => true) {
  if (inFlight) return inFlight.done;
  const controller = new AbortController();
  $("read").disabled = true;
  setStatus("busy", waitMs > 0 && !auto.watching ? T.waiting : T.reading);
  const done = (async () => {
    try {
      const card = await client().readCard({ waitMs, photo: "png", signal: controller.signal });
      if (controller.signal.aborted || !stillWanted()) return;
      showCard(card);
      setStatus("done", T.cardRead);
    } catch (error) {
      if (controller.signal.aborted || !stillWanted()) return;
      clearCard();
      showFailure(error);
    } finally {
      inFlight = null;
      $("read").disabled = false;
    }
  })();
  inFlight = { controller, done };
  return done;
}

// Aborts the read in flight and waits until it has let go.
async function abortRead() {
  const current = inFlight;
  if (!current) return;
  current.controller.abort();
  await current.done;
}

// --- automatic mode -------------------------------------------------------

// The page shows a card only while it can vouch that it is still the one
// on the reader: the event stream, unbroken, says when it goes. Anything
// that breaks that chain (the reader gone, the stream lost or opened
// again) takes the card off the screen, and a card still on the reader
// when the stream is back is read afresh, never assumed to be the same.
const auto = {
  watching: null, // the AbortController of the event stream
  epoch: 0, // counts removals and breaks: a read from an earlier one is dropped
  readerUp: true,

  start() {
    this.stop();
    const controller = new AbortController();
    this.watching = controller;
    this.readerUp = true;
    setStatus("busy", T.autoConnecting);
    client()
      .watch((event) => this.onEvent(event), { signal: controller.signal, maxDelayMs: RETRY_MAX_MS })
      .catch((error) => {
        if (this.watching !== controller) return;
        this.watching = null;
        $("auto").checked = false;
        showFailure(error);
      });
  },

  stop() {
    if (this.watching) this.watching.abort();
    this.watching = null;
    this.epoch += 1;
  },

  // What the page knew of the card no longer holds.
  lose() {
    this.epoch += 1;
    abortRead();
    clearCard();
  },

  waiting() {
    if (!cardShown()) setStatus("waiting", T.autoWaiting);
  },

  async readPlaced() {
    const epoch = this.epoch;
    await abortRead();
    if (epoch !== this.epoch || this.watching === null) return;
    readCard(AUTO_WAIT_MS, () => this.epoch === epoch && this.watching !== null);
  },

  onEvent(event) {
    const key = `${event.type}:${event.state}`;
    switch (key) {
      case "connection:open":
        // The stream tells the reader's state and a card on it afresh.
        this.lose();
        this.readerUp = true;
        this.waiting();
        break;
      case "connection:lost":
        this.lose();
        if (event.error.code === "origin_refused") showFailure(event.error);
        else setStatus("error", T.autoServiceGone(serviceAddress()), "not_running");
        break;
      case "reader:disconnected":
        this.lose();
        this.readerUp = false;
        setStatus("error", T.autoReaderGone, "reader_unavailable");
        break;
      case "reader:connected":
        this.readerUp = true;
        this.waiting();
        break;
      case "card:placed":
        this.lose();
        this.readPlaced();
        break;
      case "card:removed":
        this.lose();
        if (this.readerUp) setStatus("waiting", T.autoWaiting);
        break;
      default:
        break;
    }
  },
};

// --- settings -------------------------------------------------------------

function init() {
  if (location.protocol === "file:") return; // lang.js says what to do instead
  $("service").value = params.get("service") || localStorage.getItem(SERVICE_SETTING) ||
    DEFAULT_SERVICE;
  $("token").value = sessionStorage.getItem(TOKEN_SETTING) || "";
  $("service").addEventListener("change", () => {
    localStorage.setItem(SERVICE_SETTING, serviceAddress());
    if (auto.watching) auto.start();
  });
  $("token").addEventListener("change", () => {
    const token = $("token").value.trim();
    if (token) sessionStorage.setItem(TOKEN_SETTING, token);
    else sessionStorage.removeItem(TOKEN_SETTING);
    if (auto.watching) auto.start();
  });
  $("read").addEventListener("click", () => readCard($("wait").checked ? WAIT_MS : 0));
  $("clear").addEventListener("click", () => {
    clearCard();
    setStatus(auto.watching ? "waiting" : "idle", auto.watching ? T.autoWaiting : T.cleared);
  });
  $("auto").addEventListener("change", () => {
    if ($("auto").checked) {
      auto.start();
    } else {
      auto.stop();
      setStatus("idle", T.idle);
    }
  });
  if (params.get("auto") === "1") {
    $("auto").checked = true;
    auto.start();
  }
}

init();
