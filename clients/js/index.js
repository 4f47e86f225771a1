// velk-serve-client: the calls of velk-serve, the local service that reads
// identity cards, for browsers and Node 18+. One ES module, no build step,
// no dependencies: fetch, streams and AbortSignal are all it needs.

export const DEFAULT_URL = "http://127.0.0.1:47701";

/** Every failure of a call: the service's `error` code, or one of the
 * codes of a request that got no answer (`not_running`, `origin_refused`,
 * `local_network_blocked`). */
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
   * another opens the stream again ("open" once more). A browser opens
   * only a few connections to one address, and a stream per tab would
   * hold them all.
   */
  watch(onEvent, { signal, minDelayMs = 250, maxDelayMs = 5000, shared = true } = {}) {
    const options = { signal, minDelayMs, maxDelayMs };
    return shared && canShare()
      ? this.#watchShared(onEvent, options)
      : this.#watchStream(onEvent, options);
  }

  // One tab holds the stream (the holder of the lock) and relays what it
  // hears; the others listen to the channel until the lock comes to them.
  // A tab that joins asks the holder for where things stand.
  #watchShared(onEvent, options) {
    const { signal } = options;
    const name = `velk-serve-client events ${this.url} ${tokenTag(this.token)}`;
    const id = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
    const channel = new BroadcastChannel(name);
    let holding = false;
    let latest = new Map(); // the holder's: the stream's, the reader's and the card's last event
    return new Promise((resolve, reject) => {
      let ended = false;
      const end = (failure) => {
        if (ended) return;
        ended = true;
        channel.close();
        signal?.removeEventListener("abort", onAbort);
        if (failure) reject(failure);
        else resolve();
      };
      const onAbort = () => end();
      if (signal?.aborted) return end();
      signal?.addEventListener("abort", onAbort, { once: true });

      channel.onmessage = ({ data }) => {
        if (ended || !data) return;
        if (holding) {
          if (data.kind === "hello") {
            for (const event of latest.values()) {
              channel.postMessage({ kind: "event", to: data.from, event: plainEvent(event) });
            }
          }
          return;
        }
        if (data.kind === "event" && (!data.to || data.to === id)) {
          onEvent(revivedEvent(data.event));
        } else if (data.kind === "fatal") {
          end(new VelkServeError(data.error));
        }
      };
      channel.postMessage({ kind: "hello", from: id });

      const relay = (event) => {
        if (ended) return; // the channel is closed
        if (event.type === "connection") latest = new Map();
        latest.set(event.type, event);
        channel.postMessage({ kind: "event", event: plainEvent(event) });
        onEvent(event);
      };
      navigator.locks
        .request(name, { signal }, async () => {
          if (ended) return;
          holding = true;
          try {
            await this.#watchStream(relay, options);
          } catch (failure) {
            if (failure instanceof VelkServeError && !ended) {
              channel.postMessage({ kind: "fatal", error: plainError(failure) });
            }
            throw failure;
          } finally {
            holding = false;
          }
        })
        .then(() => end(), (failure) => end(isAbort(failure, signal) ? undefined : failure));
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
        if (failure instanceof VelkServeError && failure.status >= 400 && failure.status < 500) {
          throw failure;
        }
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

  #fetch(method, path, body, signal, extraHeaders = {}) {
    const headers = { ...extraHeaders };
    if (this.token) headers.Authorization = `Bearer ${this.token}`;
    if (body !== undefined) headers["Content-Type"] = "application/json";
    return fetch(this.url + path, {
      method,
      headers,
      cache: "no-store",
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
    return new VelkServeError({
      code: typeof answer.error === "string" ? answer.error : "bad_answer",
      status: response.status,
      message: answer.message || `the service answered HTTP ${response.status}`,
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
