// velk-serve-client: the calls of velk-serve, the local service that reads
// identity cards, for browsers and Node 18+. One ES module, no build step,
// no dependencies: fetch, streams and AbortSignal are all it needs.

export const DEFAULT_URL = "http://127.0.0.1:47701";

/** Every failure of a call: the service's `error` code, or one of the two
 * codes of a request that got no answer (`not_running`, `origin_refused`). */
export class VelkServeError extends Error {
  constructor({ code, status = 0, message, step = null, readerStatus = null, statusText = null }) {
    super(message);
    this.name = "VelkServeError";
    this.code = code;
    this.status = status; // HTTP status; 0 when no answer came
    this.step = step; // the reader call that failed, when one did
    this.readerStatus = readerStatus; // the library's status, when the reader was asked
    this.statusText = statusText;
  }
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
   * Listens to the card events until `signal` aborts; the promise then
   * resolves. `onEvent` gets {type: "reader", state: "connected" |
   * "disconnected"}, {type: "card", state: "placed" | "removed"} and, for
   * the stream itself, {type: "connection", state: "open"} and {type:
   * "connection", state: "lost", error, retryMs}. A lost stream (service
   * stopped or restarting) is opened again after a back-off that doubles
   * from `minDelayMs` to `maxDelayMs`; an answer that another try would not
   * change (token, origin, no such endpoint: HTTP 4xx) rejects the promise.
   */
  async watch(onEvent, { signal, minDelayMs = 250, maxDelayMs = 5000 } = {}) {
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
          try {
            ({ state } = JSON.parse(event.data));
          } catch {
            continue;
          }
          onEvent({ type: event.type, state });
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
  // or (in a browser) the service refused the page's origin in the
  // preflight, and the browser hides its answer. A request that needs no
  // permission tells the two apart: it reaches a running service whatever
  // the origin.
  async #unreachable(failure) {
    if (typeof document !== "undefined") {
      try {
        await fetch(this.url + "/v1/health", { mode: "no-cors", cache: "no-store" });
        const origin = typeof location !== "undefined" ? location.origin : "this page";
        return new VelkServeError({
          code: "origin_refused",
          message: `the service is running but does not allow ${origin}`,
        });
      } catch {
        // nothing listens: the service is not running
      }
    }
    return new VelkServeError({
      code: "not_running",
      message: `no service answers at ${this.url} (${failure && failure.message})`,
    });
  }
}

export default VelkServe;
