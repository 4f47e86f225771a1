// velk-serve-client: the calls of velk-serve, the local service that reads
// identity cards, for browsers and Node 18+. One ES module, no build step,
// no dependencies: fetch, streams and AbortSignal are all it needs.

export const DEFAULT_URL = "http://127.0.0.1:47701";

/** Every failure of a call: the service's `error` code, or one of the
 * codes of a request that got no answer (`not_running`, `origin_refused`,
 * `host_refused`, `local_network_blocked`). */
export class VelkServeError extends Error {
  constructor({ code, status = 0, message, step = null, readerStatus = null, statusText = null,
                permission = null }) {
    super(message);
    this.name = "VelkServeError";
    this.code = code;
    this.status = status; // HTTP status; 0 when no answer came
    this.step = step; // the reader call that failed, when one did
    this.readerStatus = readerStatus; // the library's status, when the reader was asked
    this.statusText = statusText;
    // The page's local network permission, when a request got no answer in
    // a browser: what the browser's protection decided.
    this.permission = permission;
  }
}

// What crosses a BroadcastChannel: the error's fields, not the object,
// whose class a structured clone loses.
const plainError = (error) => ({
  code: error.code, status: error.status, message: error.message, step: error.step,
  readerStatus: error.readerStatus, statusText: error.statusText, permission: error.permission,
});
const plainEvent = (event) => (event.error ? { ...event, error: plainError(event.error) } : event);
const revivedEvent = (event) =>
  (event.error ? { ...event, error: new VelkServeError(event.error) } : event);

const PERMISSION_STATES = new Set(["granted", "prompt", "denied"]);

// The names of this computer that a page or a link cannot make point
// elsewhere: the service listens on loopback only.
const LOOPBACK_HOSTS = new Set(["127.0.0.1", "[::1]", "localhost"]);

/** True when `url` is an http(s) address of this computer by its loopback
 * name (127.0.0.1, [::1], localhost), without user or password. */
export function isLoopbackUrl(url) {
  let parsed;
  try {
    parsed = new URL(String(url));
  } catch {
    return false;
  }
  return (parsed.protocol === "http:" || parsed.protocol === "https:") &&
    LOOPBACK_HOSTS.has(parsed.hostname) && parsed.username === "" && parsed.password === "";
}

// The token is the clerk's proof to the service on this computer: it goes
// there and nowhere else, whoever chose the address (a link, a setting).
function tokenRefusal(url, token) {
  if (!token || isLoopbackUrl(url)) return null;
  return new VelkServeError({
    code: "not_loopback",
    message: `the token goes only to the service on this computer (http://127.0.0.1, ` +
      `http://[::1] or http://localhost with its port); ${url} is not one of them`,
  });
}

// A failure that another try would not change: the token kept back, or an
// HTTP 4xx (token, origin, no such endpoint).
const isFinal = (failure) => failure instanceof VelkServeError &&
  (failure.code === "not_loopback" || (failure.status >= 400 && failure.status < 500));

// The service answers only requests whose Host is the address it listens
// on, an IP address (a name, even localhost, is what a rebinding attack
// would send). The address to use instead of `url`, when its host is a
// name: the usual loopback address, on the same port.
function addressInstead(url) {
  let parsed;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  const host = parsed.hostname;
  if (/^\d+\.\d+\.\d+\.\d+$/.test(host) || host.startsWith("[")) return null;
  return `${parsed.protocol}//127.0.0.1:${parsed.port || "80"}`;
}

// What a 421 host_refused means for the caller: the address to use.
function hostAdvice(url) {
  const instead = addressInstead(url);
  return instead
    ? `the service answers at its own address only: use ${instead}, not ${url}`
    : `the service answers at its own address only: use the address it listens on ` +
      `(http://127.0.0.1:47701 unless configured otherwise), not ${url}`;
}

// The permission that guards requests from a page to this computer. A
// browser that splits it asks for "loopback-network" (loopback addresses)
// or "local-network"; the earlier single permission is
// "local-network-access". The first name the browser knows answers.
function permissionNames(url) {
  let host = "";
  try {
    host = new URL(url).hostname;
  } catch {
    // not a URL: the names of both address spaces
  }
  const loopback = host === "localhost" || host === "[::1]" || /^127\./.test(host);
  return [loopback ? "loopback-network" : "local-network", "local-network-access"];
}

// The tab holding the shared event stream says it is there this often; the
// others take the stream over after this long without a word from it.
const BEAT_MS = 1000;
const TAKEOVER_MS = 3000;
// A hidden page's timers may fire only once a minute (Chromium's intensive
// throttling): a hidden tab waits longer than that before it takes over
// from a holder throttled likewise.
const HIDDEN_TAKEOVER_MS = 75000;
const patienceMs = () =>
  (document.visibilityState === "hidden" ? HIDDEN_TAKEOVER_MS : TAKEOVER_MS);

// Tabs of one origin share one event stream where the browser can elect
// one of them (Web Locks) and relay its events to the others
// (BroadcastChannel).
const canShare = () =>
  typeof BroadcastChannel === "function" && typeof document !== "undefined" &&
  typeof navigator !== "undefined" && !!navigator.locks &&
  typeof navigator.locks.request === "function";

// A short tag of the token for the shared stream's name, so that tabs
// with another token never listen through one another; not a secret, as
// the token itself is kept in the same origin's storage.
function tokenTag(token) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < token.length; i += 1) {
    hash ^= token.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash.toString(16);
}

const abortError = (signal) =>
  signal.reason instanceof Error ? signal.reason : new DOMException("aborted", "AbortError");

const isAbort = (error, signal) =>
  (signal && signal.aborted) || (error && error.name === "AbortError");

// Waits `ms`, or less when `signal` aborts.
function sleep(ms, signal) {
  return new Promise((resolve) => {
    if (signal && signal.aborted) return resolve();
    const timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      if (signal) signal.removeEventListener("abort", done);
      resolve();
    }
    if (signal) signal.addEventListener("abort", done, { once: true });
  });
}

// The lines of a text stream, as they come: "\n", "\r\n" and "\r" end one.
async function* lines(body) {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let pending = "";
  let afterCR = false; // a chunk ended in "\r": a "\n" starting the next belongs to it
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      let text = decoder.decode(value, { stream: true });
      if (afterCR && text.startsWith("\n")) text = text.slice(1);
      if (text === "") continue;
      afterCR = text.endsWith("\r");
      const parts = (pending + text).split(/\r\n|\r|\n/);
      pending = parts.pop();
      yield* parts;
    }
  } finally {
    reader.releaseLock();
  }
}

// The events of a text/event-stream body: {type, data} per blank line;
// comment lines (": ...") keep the connection open and carry nothing.
async function* serverEvents(body) {
  let type = "";
  let data = [];
  for await (const line of lines(body)) {
    if (line === "") {
      if (data.length > 0) yield { type: type || "message", data: data.join("\n") };
      type = "";
      data = [];
      continue;
    }
    if (line.startsWith(":")) continue;
    const colon = line.indexOf(":");
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? "" : line.slice(colon + 1);
    if (value.startsWith(" ")) value = value.slice(1);
    if (field === "event") type = value;
    else if (field === "data") data.push(value);
  }
}

export class VelkServe {
  /**
   * @param {{url?: string, token?: string}} [options] the service's address
   * (default http://127.0.0.1:47701) and, when it was started with
   * --token-file, its token.
   */
  constructor({ url = DEFAULT_URL, token = "" } = {}) {
    this.url = String(url || DEFAULT_URL).replace(/\/+$/, "");
    this.token = token || "";
  }

  health({ signal } = {}) {
    return this.#call("GET", "/v1/health", undefined, signal);
  }

  reader({ signal } = {}) {
    return this.#call("GET", "/v1/reader", undefined, signal);
  }

  /** Reads the card: waits up to `waitMs` for one (0: it must be there). */
  readCard({ waitMs = 0, photo = "png", fingerprint = false, signal } = {}) {
    const body = { wait_ms: waitMs, photo, fingerprint };
    return this.#call("POST", "/v1/read", body, signal);
  }

  /**
   * The page's local network permission: "granted", "prompt" (the browser
   * asks at the first request), "denied" or "unsupported" (a browser
   * without it, or Node).
   */
  async localNetworkPermission() {
    const permissions = typeof navigator !== "undefined" ? navigator.permissions : undefined;
    if (!permissions || typeof permissions.query !== "function") return "unsupported";
    for (const name of permissionNames(this.url)) {
      try {
        const { state } = await permissions.query({ name });
        if (PERMISSION_STATES.has(state)) return state;
      } catch {
        // a name this browser does not know
      }
    }
    return "unsupported";
  }

  /**
   * Listens to the card events until `signal` aborts; the promise then
   * resolves. `onEvent` gets {type: "reader", state: "connected" |
   * "disconnected"}, {type: "card", state: "placed" | "removed",
   * placement} (placement: which card, as a read's answer names it) and, for
   * the stream itself, {type: "connection", state: "open"} and {type:
   * "connection", state: "lost", error, retryMs}. Each "open" starts a
   * stream whose current state follows; what happened before it may have
   * been missed. A lost stream (service stopped or restarting) is opened
   * again after a back-off that doubles from `minDelayMs` to `maxDelayMs`;
   * an answer that another try would not change (token, origin, no such
   * endpoint: HTTP 4xx) rejects the promise.
   *
   * In a browser the tabs of one origin share one stream (`shared`,
   * default true; a browser without Web Locks or BroadcastChannel, and
   * Node, listen on their own): one tab holds it and the others get
   * its events, the same ones in the same order; when that tab closes,
   * another opens the stream again ("open" once more), as it does when
   * the holder stops (its page frozen, its script hung: no heartbeat for
   * TAKEOVER_MS). A browser opens only a few connections to one address,
   * and a stream per tab would hold them all.
   */
  watch(onEvent, { signal, minDelayMs = 250, maxDelayMs = 5000, shared = true } = {}) {
    const options = { signal, minDelayMs, maxDelayMs };
    const refusal = tokenRefusal(this.url, this.token);
    if (refusal) return Promise.reject(refusal);
    return shared && canShare()
      ? this.#watchShared(onEvent, options)
      : this.#watchStream(onEvent, options);
  }

  // One tab holds the stream (the holder of the lock) and relays what it
  // hears; the others listen to the channel until the lock comes to them.
  // A tab that joins asks the holder for where things stand. The holder
  // says it is there every BEAT_MS, from a timer, which stops with its
  // page; a tab that has heard nothing from it for a while takes the lock
  // over (steal): a holder that stopped (frozen, its script hung) keeps the
  // lock but relays nothing. A tab lets go on `freeze` and gets back in
  // line on `resume`. What the channel says is taken as news, never as an
  // order: any script of the origin can post on it.
  #watchShared(onEvent, options) {
    const { signal } = options;
    const name = `velk-serve-client events ${this.url} ${tokenTag(this.token)}`;
    const id = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
    const channel = new BroadcastChannel(name);
    // Not every tab at once: the first to take over is heard by the others.
    const spread = Math.floor(Math.random() * 1000);
    let latest = new Map(); // the holder's: the stream's, the reader's and the card's last event
    let hold = null; // while this tab holds the lock: {attempt, controller, release, beat}
    let asking = null; // this tab's request of the lock: {held, line}
    let frozen = false;
    let heardAt = Date.now(); // the holder's last word
    return new Promise((resolve, reject) => {
      let ended = false;
      let tick = null;

      const letGo = () => {
        if (!hold) return;
        const { controller, release, beat } = hold;
        hold = null;
        clearInterval(beat);
        controller.abort();
        release();
      };
      const end = (failure) => {
        if (ended) return;
        ended = true;
        clearInterval(tick);
        letGo();
        asking?.line?.abort();
        asking = null;
        channel.close();
        signal?.removeEventListener("abort", onAbort);
        document.removeEventListener("freeze", onFreeze);
        document.removeEventListener("resume", onResume);
        if (failure) reject(failure);
        else resolve();
      };
      const onAbort = () => end();
      const onFreeze = () => {
        frozen = true;
        letGo();
        // A frozen tab first in line would get the lock and hold it silent.
        asking?.line?.abort();
        asking = null;
      };
      const onResume = () => {
        frozen = false;
        heardAt = Date.now();
        if (!hold && !asking) ask();
      };
      if (signal?.aborted) return end();
      signal?.addEventListener("abort", onAbort, { once: true });
      document.addEventListener("freeze", onFreeze);
      document.addEventListener("resume", onResume);

      const relay = (controller) => (event) => {
        if (ended || hold?.controller !== controller) return; // no longer this tab's to tell
        if (event.type === "connection") latest = new Map();
        latest.set(event.type, event);
        channel.postMessage({ kind: "event", event: plainEvent(event) });
        onEvent(event);
      };

      // Holds the lock while the stream runs under a controller of its own,
      // so that the tab can let go of the stream and keep listening.
      const lead = (attempt) => () => {
        if (ended || frozen || asking !== attempt) return undefined; // let go at once
        attempt.held = true;
        const controller = new AbortController();
        let release;
        const released = new Promise((done) => (release = done));
        const beat = setInterval(() => channel.postMessage({ kind: "beat" }), BEAT_MS);
        hold = { attempt, controller, release, beat };
        latest = new Map();
        channel.postMessage({ kind: "beat" });
        const streamOptions = { ...options, signal: controller.signal };
        const stream = this.#watchStream(relay(controller), streamOptions)
          .catch((failure) => {
            if (failure instanceof VelkServeError && hold?.controller === controller) {
              channel.postMessage({ kind: "fatal", error: plainError(failure) });
            }
            throw failure;
          });
        return Promise.race([stream, released]);
      };

      const ask = (steal = false) => {
        if (ended || frozen) return;
        asking?.line?.abort(); // a request in line gives way to the takeover
        const attempt = { held: false, line: steal ? null : new AbortController() };
        asking = attempt;
        const request = steal
          ? navigator.locks.request(name, { steal: true }, lead(attempt))
          : navigator.locks.request(name, { signal: attempt.line.signal }, lead(attempt));
        request.then(
          () => {
            // Let go: frozen (asked again on resume), or the caller is done.
            if (asking === attempt) asking = null;
            if (ended) return;
            if (signal?.aborted) end();
            else if (!frozen && !hold && !asking) ask();
          },
          (failure) => {
            if (ended) return;
            if (signal?.aborted) return end();
            if (isFinal(failure) || failure?.name !== "AbortError") return end(failure);
            // AbortError: a place in line given up, or the lock taken over
            // from this tab; it then follows the tab that took it.
            if (hold?.attempt === attempt) {
              letGo();
              heardAt = Date.now();
            }
            if (asking === attempt) {
              asking = null;
              ask();
            }
          });
      };

      channel.onmessage = ({ data }) => {
        if (ended || !data || typeof data !== "object") return;
        if (hold) {
          if (data.kind === "hello") {
            for (const event of latest.values()) {
              channel.postMessage({ kind: "event", to: data.from, event: plainEvent(event) });
            }
          }
          return;
        }
        if (data.kind === "beat" || data.kind === "event") heardAt = Date.now();
        if (data.kind === "event" && (!data.to || data.to === id)) {
          onEvent(revivedEvent(data.event));
        } else if (data.kind === "fatal" && !asking) {
          // The holder's stream was refused, or so the message says: this
          // tab gets in line, and its own stream tells it when its turn
          // comes (a real refusal frees the lock at once, a forged one not).
          ask();
        }
      };
      tick = setInterval(() => {
        if (ended || hold || frozen || Date.now() - heardAt < patienceMs() + spread) return;
        heardAt = Date.now(); // the next try, if any, after as long again
        ask(true);
      }, BEAT_MS);
      channel.postMessage({ kind: "hello", from: id });
      ask();
    });
  }

  async #watchStream(onEvent, { signal, minDelayMs, maxDelayMs }) {
    let delay = minDelayMs;
    while (!(signal && signal.aborted)) {
      let error;
      try {
        const response = await this.#fetch("GET", "/v1/events", undefined, signal, {
          Accept: "text/event-stream",
        });
        if (!response.ok) throw await this.#failure(response);
        delay = minDelayMs;
        onEvent({ type: "connection", state: "open" });
        for await (const event of serverEvents(response.body)) {
          if (event.type !== "reader" && event.type !== "card") continue;
          let state;
          let placement;
          try {
            ({ state, placement } = JSON.parse(event.data));
          } catch {
            continue;
          }
          // Which card a card event is about, as a read's answer names it.
          onEvent(Number.isInteger(placement) ? { type: event.type, state, placement }
            : { type: event.type, state });
        }
        error = new VelkServeError({ code: "not_running", message: "the service closed the event stream" });
      } catch (failure) {
        if (isAbort(failure, signal)) break;
        if (isFinal(failure)) throw failure;
        error = failure instanceof VelkServeError ? failure : await this.#unreachable(failure);
      }
      onEvent({ type: "connection", state: "lost", error, retryMs: delay });
      await sleep(delay, signal);
      delay = Math.min(delay * 2, maxDelayMs);
    }
  }

  async #call(method, path, body, signal) {
    let response;
    try {
      response = await this.#fetch(method, path, body, signal);
    } catch (failure) {
      if (isAbort(failure, signal)) throw abortError(signal);
      if (failure instanceof VelkServeError) throw failure;
      throw await this.#unreachable(failure);
    }
    if (!response.ok) throw await this.#failure(response);
    try {
      return await response.json();
    } catch (failure) {
      if (isAbort(failure, signal)) throw abortError(signal);
      throw new VelkServeError({
        code: "bad_answer",
        status: response.status,
        message: `the service's answer is not JSON (HTTP ${response.status})`,
      });
    }
  }

  // Every request of the service goes through here. It never follows a
  // redirect: the service gives none, and one would take the token along.
  #fetch(method, path, body, signal, extraHeaders = {}) {
    const refusal = tokenRefusal(this.url, this.token);
    if (refusal) return Promise.reject(refusal);
    const headers = { ...extraHeaders };
    if (this.token) headers.Authorization = `Bearer ${this.token}`;
    if (body !== undefined) headers["Content-Type"] = "application/json";
    return fetch(this.url + path, {
      method,
      headers,
      cache: "no-store",
      redirect: "error",
      signal,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  }

  async #failure(response) {
    let answer = {};
    try {
      answer = await response.json();
    } catch {
      // not the service's JSON: told by the HTTP status alone
    }
    const code = typeof answer.error === "string" ? answer.error : "bad_answer";
    let message = answer.message || `the service answered HTTP ${response.status}`;
    if (code === "host_refused") message = `${message}: ${hostAdvice(this.url)}`;
    return new VelkServeError({
      code,
      status: response.status,
      message,
      step: answer.step ?? null,
      readerStatus: answer.status ?? null,
      statusText: answer.status_text ?? null,
    });
  }

  // A request that got no answer at all: nothing listens at the address,
  // or (in a browser) the browser's local network protection stopped it
  // (the page's permission is denied: a page on a public address, say),
  // or the service refused the page's origin in the preflight, and the
  // browser hides its answer. A request that needs no origin's permission
  // tells the last two apart: it reaches a running service whatever the
  // origin.
  async #unreachable(failure) {
    let permission = null;
    if (typeof document !== "undefined") {
      permission = await this.localNetworkPermission();
      const origin = typeof location !== "undefined" ? location.origin : "this page";
      if (permission === "denied") {
        return new VelkServeError({
          code: "local_network_blocked",
          permission,
          message: `the browser does not let ${origin} reach ${this.url} (local network access ` +
            "denied; allowed by the policy LocalNetworkAccessAllowedForUrls or " +
            "LoopbackNetworkAllowedForUrls)",
        });
      }
      try {
        await fetch(this.url + "/v1/health", { mode: "no-cors", cache: "no-store" });
        // A running service that refused the request. Addressed by a name,
        // it refused the Host (421, which the browser hides as it does the
        // origin's refusal): the origin may well be allowed.
        if (addressInstead(this.url)) {
          return new VelkServeError({
            code: "host_refused",
            permission,
            message: hostAdvice(this.url),
          });
        }
        return new VelkServeError({
          code: "origin_refused",
          permission,
          message: `the service is running but does not allow ${origin}`,
        });
      } catch {
        // nothing listens: the service is not running
      }
    }
    return new VelkServeError({
      code: "not_running",
      permission,
      message: `no service answers at ${this.url} (${failure && failure.message})`,
    });
  }
}

export default VelkServe;
