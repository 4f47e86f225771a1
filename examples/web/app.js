// The sample page of velk-serve: reads the card on the reader of this
// computer through the local service, shows it with a verdict, and takes it
// off the screen again. Plain JavaScript, no build step; every text from
// the card goes into the page as text, never as HTML. Nothing from a card
// is ever stored in the browser: only the settings are (the service's
// address and whether the page reads automatically in localStorage, the
// token in sessionStorage, for this tab).
// Every sentence comes from the page's table of texts for its language,
// the checks' from their codes and params; the service's English reasons
// are for logs.
import { VelkServe, VelkServeError, isLoopbackUrl } from "./velk-serve-client.js";

const { texts: T } = globalThis.VELK_PAGE;

const DEFAULT_SERVICE = "http://127.0.0.1:47701";
const WAIT_MS = 30000;
const AUTO_WAIT_MS = 2000;
// A service back on its port is found within a second.
const RETRY_MAX_MS = 1000;
const DEFAULT_CLEAR_SECONDS = 120;
const SERVICE_SETTING = "velk-serve.service";
const TOKEN_SETTING = "velk-serve.token";
// Per page: two pages of one site may be used in different ways.
const AUTO_SETTING = `velk-serve.auto:${location.pathname}`;
const DEFAULT_SOON_DAYS = 30;
const SHORTCUT = "F2";

// Fields a clerk has no use for: the kind's letter is in the heading.
const HIDDEN_FIELDS = new Set(["trailer", "reserved", "reserved1", "reserved2", "reserved3",
                               "card_type", "link"]);
const NATIONALITY_FIELDS = new Set(["nationality", "code"]);
// Numbers read in groups (6-8-4: region, birth date, sequence and check).
const GROUPED_NUMBERS = new Set(["id_number", "card_number", "pass_number", "previous_number"]);
const NUMBER_GROUPS = [6, 8, 4];

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);

function clearSecondsOf(text) {
  const seconds = Number(text);
  return text !== null && text.trim() !== "" && Number.isFinite(seconds) && seconds >= 0
    ? seconds
    : DEFAULT_CLEAR_SECONDS;
}
const clearSeconds = clearSecondsOf(params.get("clear"));

// ?soon=N: a valid card with at most N days left is "expires soon"; 0 never.
function soonDaysOf(text) {
  const days = Number(text);
  return text !== null && /^\d+$/.test(text.trim()) && Number.isSafeInteger(days)
    ? days
    : DEFAULT_SOON_DAYS;
}
const soonDays = soonDaysOf(params.get("soon"));
// ?keep=1: a card taken off the reader stays on the screen, greyed and
// marked as gone, until it is cleared; otherwise it goes at once.
const keepRemoved = params.get("keep") === "1";

// --- what the page's address may change ---------------------------------

// The page's own configuration, the administrator's: config.json beside the
// page, {"service": URL, "docs": URL}. A link to the page can carry the
// parameters below, so they never lead where the administrator did not
// send the page.
async function pageConfig() {
  try {
    const answer = await fetch("config.json", { cache: "no-store", credentials: "same-origin" });
    const config = answer.ok ? await answer.json() : {};
    return config !== null && typeof config === "object" ? config : {};
  } catch {
    return {}; // none, or not JSON: the defaults
  }
}
const config = await pageConfig();

// A service address from the page's address or the settings: the service
// on this computer with its port (http://127.0.0.1:PORT,
// http://localhost:PORT), else nothing. Anywhere else would get the
// clerk's reads, and could answer with a card of its own making. Not
// [::1]: a Content-Security-Policy cannot name an IPv6 address, so the
// page's would refuse it; localhost reaches a service there.
function loopbackService(text) {
  if (!text || !isLoopbackUrl(text)) return null;
  const url = new URL(text);
  const bare = url.port !== "" && url.pathname === "/" && url.search === "" && url.hash === "";
  return bare && url.hostname !== "[::1]" ? url.origin : null;
}

// The administrator's service address, else the default.
function configuredService() {
  const text = typeof config.service === "string" ? config.service.trim() : "";
  return text.replace(/\/+$/, "") || DEFAULT_SERVICE;
}

// An http(s) address with a slash at its end, else null.
function folderUrl(text, base) {
  try {
    const url = new URL(text, base);
    if (url.protocol !== "http:" && url.protocol !== "https:") return null;
    return url.href.endsWith("/") ? url.href : `${url.href}/`;
  } catch {
    return null;
  }
}

// Where the guides are (the site of docs/, built with MkDocs): docs/ beside
// the page or the configuration's "docs"; ?docs=URL only on the page's own
// origin or under the configured address. Only an http(s) address becomes
// a link, so that a crafted page address cannot turn it into a script.
function docsBaseOf(text) {
  const configured = typeof config.docs === "string" && config.docs.trim() !== ""
    ? folderUrl(config.docs.trim(), location.href) : null;
  const fallback = configured || folderUrl("docs/", location.href);
  const asked = text ? folderUrl(text, location.href) : null;
  if (asked === null) return fallback;
  const own = new URL(asked).origin === location.origin;
  return own || (configured !== null && asked.startsWith(configured)) ? asked : fallback;
}
const docsBase = docsBaseOf(params.get("docs"));

// The troubleshooting guide's entry for an error code, in the page's
// language; null for a code the guide has no entry for.
function troubleshootingLink(code) {
  if (docsBase === null || !/^[a-z][a-z0-9_]*$/.test(code) || code === "other") return null;
  return `${docsBase}${T.docsLanguage}/troubleshooting.html#${code}`;
}

function serviceAddress() {
  return loopbackService($("service").value.trim()) || configuredService();
}

function client() {
  return new VelkServe({ url: serviceAddress(), token: $("token").value.trim() });
}

// The status line: one sentence, the error's code beside it, and what an
// administrator needs under the technical details.
function setStatus(state, text, error = "", detail = "") {
  const status = $("status");
  status.dataset.state = state;
  status.dataset.error = error;
  $("status-text").textContent = text;
  $("status-code").textContent = error ? T.errorCode(error) : "";
  $("status-detail").textContent = detail;
  const help = error ? troubleshootingLink(error) : null;
  const link = $("status-help");
  link.hidden = help === null;
  if (help === null) {
    link.removeAttribute("href");
    link.textContent = "";
  } else {
    link.href = help;
    link.textContent = T.troubleshooting(error);
  }
  $("status-details").hidden = detail === "" && help === null;
}

// --- the card on screen ---------------------------------------------------

function row(table, label, value, className) {
  const tr = table.insertRow();
  const th = document.createElement("th");
  th.scope = "row";
  th.textContent = label;
  tr.appendChild(th);
  const td = tr.insertCell();
  if (value instanceof Node) td.appendChild(value);
  else td.textContent = value;
  if (className) td.className = className;
  return tr;
}

function fieldLabel(card, key) {
  const layout = T.layouts[card.kind_key] || {};
  return layout[key] || T.fields[key] || key;
}

// A date of the card as the page's language writes it; null there is
// long-term.
function dateText(card, key, raw) {
  const dates = card.dates || {};
  if (dates[key] === null) return T.longTerm;
  return dates[key] ? T.date(dates[key]) : raw || "";
}

// An 18-character number in groups for the eye; the groups are spacing
// only, so that a copy gives the plain characters.
function numberNode(text) {
  if (text.length !== 18) return text;
  const node = document.createElement("span");
  node.className = "number";
  let at = 0;
  for (const length of NUMBER_GROUPS) {
    const group = document.createElement("span");
    group.textContent = text.slice(at, at + length);
    node.appendChild(group);
    at += length;
  }
  return node;
}

// The rows of the fields table: [record keys, label, text or node]. The
// validity dates make one row; the second permanent-residence layout keeps
// them in one block and its birth date only in the number.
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
        rows.push(["birth_date", fieldLabel(card, "birth_date"), T.date(card.dates.birth_date)]);
      }
    } else if (NATIONALITY_FIELDS.has(key) && (key !== "code" || secondLayout)) {
      rows.push([key, fieldLabel(card, key), T.country(text)]);
    } else if (GROUPED_NUMBERS.has(key)) {
      rows.push([key, fieldLabel(card, key), numberNode(text)]);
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

// The clerk's words for a check's result.
function checkText(card, key, check) {
  const texts = T.checks[key];
  return texts && texts[check.result] ? texts[check.result](checkContext(card)) : codeText(check);
}

// What a check's code says with its params; a code this page does not know
// yet shows as itself, never as the service's English.
function codeText(check) {
  return Object.hasOwn(T.codes, check.code || "") ? T.codes[check.code](check.params || {})
    : check.code || "";
}

// Valid only when the card is valid today and every check passed; the
// dates come first, as they are what the clerk acts on.
function verdictOf(card) {
  const R = T.verdictReasons;
  const checks = card.checks || {};
  const validity = (card.validity || {}).state || "unknown";
  const failed = Object.entries(checks)
    .filter(([key, check]) => key !== "validity" && check.result === "failed");
  const more = (count) => (count > 0 ? R.moreFailed(count) : "");
  const dates = checks.validity ? codeText(checks.validity) : "";
  if (validity === "expired" || validity === "not_yet_valid") {
    return [validity, (dates || T.verdicts[validity]) + more(failed.length)];
  }
  if (failed.length === 0) {
    if (validity !== "valid") return ["checks_failed", R.validityUnknown];
    return [expiresSoon(checks.validity) ? "expiring" : "valid", dates];
  }
  const [key, check] = failed[0];
  return ["checks_failed", checkText(card, key, check) + more(failed.length - 1)];
}

// A valid card near its last day: the validity check's days left.
function expiresSoon(check) {
  const days = check && check.code === "valid" ? (check.params || {}).days : null;
  return soonDays > 0 && Number.isInteger(days) && days <= soonDays;
}

function showVerdict(card) {
  const [key, reason] = verdictOf(card);
  const verdict = $("verdict");
  // A red verdict interrupts a screen reader; a green or amber one waits
  // its turn.
  verdict.setAttribute("role", key === "valid" || key === "expiring" ? "status" : "alert");
  verdict.dataset.verdict = key;
  $("verdict-word").textContent = T.verdicts[key];
  $("verdict-reason").textContent = reason;
  verdict.hidden = false;
}

function showCard(card) {
  $("kind").textContent = T.kinds[card.kind_key] || card.kind_key;
  const fields = $("fields");
  fields.replaceChildren();
  for (const [keys, label, text] of fieldRows(card)) row(fields, label, text).dataset.key = keys;

  const checks = $("checks");
  const reasons = $("reasons");
  checks.replaceChildren();
  reasons.replaceChildren();
  for (const [key, check] of Object.entries(card.checks || {})) {
    if (check.result === "not_applicable") continue; // nothing the clerk can use
    const mark = { ok: "✔", failed: "✘" }[check.result] || "";
    const title = T.checkTitles[key] || key;
    const detail = codeText(check);
    const tr = row(checks, title, `${mark} ${checkText(card, key, check)}`,
                   `result-${check.result}`);
    tr.dataset.key = key;
    tr.title = detail;
    const code = document.createElement("code");
    code.textContent = check.code || "";
    const said = document.createElement("span");
    said.append(`${mark} ${detail} `, code);
    row(reasons, title, said).dataset.key = key;
  }
  const isoDates = $("iso-dates");
  isoDates.replaceChildren();
  for (const [key, iso] of Object.entries(card.dates || {})) {
    row(isoDates, T.isoDates[key] || key, iso === null ? T.longTerm : iso).dataset.key = key;
  }

  const photo = $("photo");
  $("photo-button").hidden = !card.photo;
  if (card.photo) photo.src = card.photo;
  showVerdict(card);
  shownPlacement = Number.isInteger(card.placement) ? card.placement : null;
  markGone(false);
  $("card").hidden = false;
  armClear();
}

function enlargePhoto(enlarged) {
  const button = $("photo-button");
  button.classList.toggle("enlarged", enlarged);
  button.setAttribute("aria-expanded", String(enlarged));
  button.setAttribute("aria-label", enlarged ? T.photoShrink : T.photoEnlarge);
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
  if (onReader.card === true) {
    setStatus("idle", auto.watching ? T.stillOnReaderAuto : T.stillOnReader);
  } else {
    setStatus(auto.watching ? "waiting" : "idle", auto.watching ? T.autoWaiting : T.cleared);
  }
}

function cardShown() {
  return !$("card").hidden;
}

// Removes the card from the page itself, not only from sight.
function clearCard() {
  stopClearTimer();
  $("card").hidden = true;
  $("verdict").hidden = true;
  $("verdict").removeAttribute("role");
  delete $("verdict").dataset.verdict;
  for (const id of ["kind", "verdict-word", "verdict-reason"]) $(id).textContent = "";
  for (const id of ["fields", "checks", "reasons", "iso-dates"]) $(id).replaceChildren();
  $("photo").removeAttribute("src");
  enlargePhoto(false);
  markGone(false);
  shownPlacement = null;
}

// The card on the screen is no longer the one on the reader: greyed, the
// verdict taken away, 证件已移开 across it.
function markGone(gone) {
  $("card").classList.toggle("gone", gone);
  $("card-gone").hidden = !gone;
  if (gone) {
    $("verdict").hidden = true;
    $("verdict").removeAttribute("role");
  }
}

// --- reading --------------------------------------------------------------

// The failure's sentence, its code and its technical detail.
function failureOf(error) {
  const F = T.failures;
  if (!(error instanceof VelkServeError)) {
    return { code: "other", say: F.other.say, detail: String(error.message || error) };
  }
  const entry = Object.hasOwn(F, error.code) ? F[error.code] : F.other;
  const context = {
    address: serviceAddress(),
    origin: location.origin,
    status: error.status,
    message: error.message,
  };
  const details = [];
  if (entry.detail) details.push(entry.detail(context));
  if (error.readerStatus != null) {
    details.push(T.readerDetail(T.steps[error.step] || error.step, error.readerStatus,
                                error.statusText));
  }
  return { code: error.code, say: entry.say, detail: details.join(" ") };
}

function showFailure(error, say) {
  const failure = failureOf(error);
  const state = error instanceof VelkServeError && error.code === "origin_refused"
    ? "refused" : "error";
  setStatus(state, say || failure.say, failure.code, failure.detail);
}

// The read in flight, if any: {controller, done}. One at a time from this
// page; a read the card outlived (removed, reader or service gone) is
// aborted, which also frees the reader for the next.
let inFlight = null;
let waitTimer = null;

function showWaiting(until) {
  const tick = () => setStatus("busy", T.waiting(Math.max(0, Math.ceil((until - Date.now()) / 1000))));
  tick();
  waitTimer = setInterval(tick, 250);
  $("cancel").hidden = false;
  $("cancel").focus();
}

function stopWaiting() {
  clearInterval(waitTimer);
  waitTimer = null;
  $("cancel").hidden = true;
}

// `stillWanted` says whether the card is still the one to show when the
// answer comes (in automatic mode the card may have gone meanwhile).
function readCard(waitMs, stillWanted = () => true) {
  if (inFlight) return inFlight.done;
  const controller = new AbortController();
  recovery.stop();
  $("read").disabled = true;
  if (waitMs > 0 && !auto.watching) showWaiting(Date.now() + waitMs);
  else setStatus("busy", T.reading);
  $("permission").hidden = true; // the browser asks now, if at all
  const done = (async () => {
    try {
      const card = await client().readCard({ waitMs, photo: "png", signal: controller.signal });
      if (controller.signal.aborted || !stillWanted()) return;
      if (onReader.left(card)) {
        readAgain = onReader.card === true && !readAgain;
        if (!readAgain) setStatus("error", T.failures.card_removed.say, "card_removed");
        return;
      }
      readAgain = false;
      showCard(card);
      setStatus("done", T.cardRead);
    } catch (error) {
      if (controller.signal.aborted || !stillWanted()) return;
      clearCard();
      showFailure(error, auto.watching ? T.autoFailures[error.code] : undefined);
      if (error.code === "not_running" || error.code === "reader_unavailable") recovery.start();
    } finally {
      inFlight = null;
      stopWaiting();
      $("read").disabled = false;
      $("read").focus();
    }
    // The card read had gone, another lies there: the clerk asked for
    // the card on the reader, once more.
    if (readAgain) readCard(0, stillWanted);
  })();
  inFlight = { controller, done };
  return done;
}
let readAgain = false;

// Aborts the read in flight and waits until it has let go.
async function abortRead() {
  const current = inFlight;
  if (!current) return;
  current.controller.abort();
  await current.done;
}

async function cancelRead() {
  if (!inFlight) return;
  await abortRead();
  setStatus("idle", T.cancelled);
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
    recovery.stop();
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
    onReader.note(event);
    const key = `${event.type}:${event.state}`;
    switch (key) {
      case "connection:open":
        // The stream tells the reader's state and a card on it afresh.
        this.lose();
        this.readerUp = true;
        this.waiting();
        checkSimulated();
        checkPermission(); // asked and answered by now
        break;
      case "connection:lost":
        this.lose();
        if (event.error.code === "not_running") showFailure(event.error, T.autoServiceGone);
        else showFailure(event.error);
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

// The service's card events for `owner` (its onEvent), until it stops
// listening; `owner.watching` holds the stream's controller meanwhile.
function listen(owner) {
  const controller = new AbortController();
  owner.watching = controller;
  client()
    .watch((event) => owner.onEvent(event), { signal: controller.signal, maxDelayMs: RETRY_MAX_MS })
    .catch(() => {}) // refused: the read says why when it is tried
    .finally(() => {
      if (owner.watching === controller) owner.watching = null;
    });
}

function stopListening(owner) {
  if (owner.watching) owner.watching.abort();
  owner.watching = null;
}

// --- after a failure, without automatic mode -----------------------------

// "Reader not connected" and "service not running" stay only until the
// reader or the service is back: the event stream tells, and is closed
// again once it has.
const recovery = {
  watching: null,

  start() {
    if (auto.watching || this.watching || follow.watching) return;
    listen(this);
  },

  stop() {
    stopListening(this);
  },

  onEvent(event) {
    const shown = $("status").dataset.error;
    if (shown !== "not_running" && shown !== "reader_unavailable") {
      this.stop(); // another message since: not this one's to take back
      return;
    }
    if (event.type === "reader" && event.state === "connected") {
      setStatus("idle", T.idle);
      this.stop();
    } else if (event.type === "reader" && event.state === "disconnected" &&
               shown === "not_running") {
      setStatus("error", T.failures.reader_unavailable.say, "reader_unavailable");
    }
  },
};

// --- the card on the reader, in every mode ---------------------------------

// What the event streams last said of the card on the reader: whether one
// lies there (true, false, or null while no stream tells), its placement
// (which card it is, as the service counts them) and the last placement
// taken away. A read's answer carries its card's placement.
const onReader = {
  card: null,
  placement: null,
  removedUpTo: 0,

  note(event) {
    const key = `${event.type}:${event.state}`;
    if (key === "card:placed") {
      this.card = true;
      this.placement = Number.isInteger(event.placement) ? event.placement : null;
    } else if (key === "card:removed" || key === "reader:disconnected") {
      // A reader gone cannot vouch for the card it had.
      const gone = Number.isInteger(event.placement) ? event.placement : this.placement;
      if (gone !== null) this.removedUpTo = Math.max(this.removedUpTo, gone);
      this.card = key === "card:removed" ? false : null;
      this.placement = null;
    } else if (key === "connection:lost") {
      this.card = null; // nothing known until the stream is back
    } else if (key === "connection:open") {
      // Perhaps another run of the service, which counts from 1 again.
      this.card = null;
      this.placement = null;
      this.removedUpTo = 0;
      shownPlacement = null;
    }
  },

  // The card of a read's answer was taken away since.
  left(card) {
    return Number.isInteger(card.placement) && card.placement <= this.removedUpTo;
  },
};

// The placement of the card on the screen; null for none, or an answer
// without one.
let shownPlacement = null;

// Without automatic mode the page still follows the reader: a card taken
// off it leaves the screen (or, with ?keep=1, stays greyed as gone), the
// answer of a read under way for it is dropped, and a card left on it
// after the clear time is said to be there. A stream lost, or opened
// again, may have missed a swap: the card shown goes then too. The stream
// also ends the messages that the recovery below would take back.
const follow = {
  watching: null,

  start() {
    if (auto.watching || this.watching) return;
    recovery.stop();
    listen(this);
  },

  stop() {
    stopListening(this);
  },

  onEvent(event) {
    onReader.note(event);
    const shown = $("status").dataset.error;
    if (shown === "not_running" || shown === "reader_unavailable") recovery.onEvent(event);
    const key = `${event.type}:${event.state}`;
    if (key === "connection:open" && cardShown()) {
      clearCard();
      setStatus("idle", T.cleared);
    } else if (key === "connection:lost" && cardShown()) {
      clearCard();
      showFailure(event.error);
    }
    const placement = Number.isInteger(event.placement) ? event.placement : null;
    // The event of an earlier card than the one shown (read before the
    // reader was looked at) is no news of it.
    const earlier = placement !== null && shownPlacement !== null && placement < shownPlacement;
    if ((key === "card:removed" && !earlier) || key === "reader:disconnected") {
      cardLeft();
    } else if (key === "card:placed" && !earlier && cardShown() &&
               placement !== shownPlacement) {
      cardLeft();
    }
    if (key === "card:placed" && !cardShown() && !inFlight &&
        $("status").dataset.state === "idle") setStatus("idle", T.cardPlaced);
  },
};

// The card shown is no longer on the reader. A read under way decides by
// its answer's placement.
function cardLeft() {
  if (!cardShown() || $("card").classList.contains("gone")) return;
  if (keepRemoved) {
    markGone(true);
    setStatus("idle", T.cardLeftKept);
  } else {
    clearCard();
    setStatus("idle", T.cardLeft);
  }
}

// Whether the page reads automatically, remembered for this page alone;
// ?auto=1 or ?auto=0 in its address goes first.
const autoSetting = {
  wanted() {
    if (params.has("auto")) return params.get("auto") === "1";
    try {
      return localStorage.getItem(AUTO_SETTING) === "1";
    } catch {
      return false;
    }
  },

  remember(on) {
    try {
      localStorage.setItem(AUTO_SETTING, on ? "1" : "0");
    } catch {
      // storage refused: the tick lasts as long as the page
    }
    $("auto-note").hidden = !on;
  },
};

// --- what the clerk should know before the first read ---------------------

// A banner while the service reads the simulated reader: no card shown then
// is a real one.
async function checkSimulated() {
  try {
    const health = await client().health();
    $("simulated").hidden = health.simulated !== true;
  } catch {
    // no service: the read says so when it is tried
  }
}

// A browser that guards the local network asks at the first request; the
// clerk should know to allow it.
async function checkPermission() {
  const service = client();
  if (typeof service.localNetworkPermission !== "function") return;
  try {
    $("permission").hidden = (await service.localNetworkPermission()) !== "prompt";
  } catch {
    $("permission").hidden = true;
  }
}

// --- settings -------------------------------------------------------------

// The service or its token changed: follow the reader through the new one.
function restartFollow() {
  if (!follow.watching) return;
  follow.stop();
  follow.start();
}

function init() {
  if (location.protocol === "file:") return; // lang.js says what to do instead
  $("service").value = loopbackService(params.get("service")) ||
    loopbackService(localStorage.getItem(SERVICE_SETTING)) || configuredService();
  $("token").value = sessionStorage.getItem(TOKEN_SETTING) || "";
  // The settings are the administrator's: off the clerk's screen.
  document.querySelector(".settings").hidden = params.get("settings") !== "1";
  $("service").addEventListener("change", () => {
    const chosen = loopbackService($("service").value.trim());
    if (chosen) localStorage.setItem(SERVICE_SETTING, chosen);
    else localStorage.removeItem(SERVICE_SETTING);
    $("service").value = serviceAddress();
    if (auto.watching) auto.start();
    restartFollow();
  });
  $("token").addEventListener("change", () => {
    const token = $("token").value.trim();
    if (token) sessionStorage.setItem(TOKEN_SETTING, token);
    else sessionStorage.removeItem(TOKEN_SETTING);
    if (auto.watching) auto.start();
    restartFollow();
  });
  const read = () => readCard($("wait").checked ? WAIT_MS : 0);
  $("read").addEventListener("click", read);
  $("cancel").addEventListener("click", cancelRead);
  document.addEventListener("keydown", (event) => {
    if (event.key === SHORTCUT && !event.altKey && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      if (!inFlight) read();
    } else if (event.key === "Escape" && inFlight) {
      cancelRead();
    }
  });
  $("photo-button").addEventListener("click", () =>
    enlargePhoto(!$("photo-button").classList.contains("enlarged")));
  $("clear").addEventListener("click", () => {
    clearCard();
    setStatus(auto.watching ? "waiting" : "idle", auto.watching ? T.autoWaiting : T.cleared);
    $("read").focus();
  });
  $("auto").addEventListener("change", () => {
    autoSetting.remember($("auto").checked);
    if ($("auto").checked) {
      follow.stop();
      auto.start();
    } else {
      auto.stop();
      setStatus("idle", T.idle);
      follow.start();
    }
  });
  $("read").focus();
  checkSimulated();
  checkPermission();
  if (autoSetting.wanted()) {
    $("auto").checked = true;
    $("auto-note").hidden = false;
    auto.start();
  } else {
    follow.start();
  }
}

init();
