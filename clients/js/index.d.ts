// Types of velk-serve-client (index.js).

export declare const DEFAULT_URL: string;

/** True when `url` is an http(s) address of this computer by its loopback
 * name (127.0.0.1, [::1], localhost), without user or password: the only
 * addresses the client sends its token to. */
export declare function isLoopbackUrl(url: string | URL): boolean;

/** The service's `error` codes, and those of a request without answer. */
export type ErrorCode =
  | "bad_request"
  | "token_missing"
  | "token_wrong"
  | "origin_refused"
  /** the service refused the request's Host: it was addressed by a name
   * (even localhost) rather than its IP address; the message names the
   * address to use (http://127.0.0.1:PORT). In a browser, which hides the
   * 421, with status 0. */
  | "host_refused"
  | "not_found"
  | "method_not_allowed"
  | "card_removed"
  | "body_too_large"
  | "unsupported_media_type"
  | "headers_too_large"
  | "decoder_missing"
  | "unreadable_card"
  | "reader_unavailable"
  | "reader_busy"
  | "no_card"
  | "internal"
  /** no service answers at the address */
  | "not_running"
  /** the browser's local network protection stopped the request (the
   * page's local network permission is denied); see `permission` */
  | "local_network_blocked"
  /** an answer that is not the service's JSON */
  | "bad_answer"
  /** the call was refused before any request: the client has a token and
   * its address is not the service on this computer (127.0.0.1, [::1],
   * localhost), where alone the token goes */
  | "not_loopback"
  | (string & {});

/** The page's permission to reach this computer (Local Network Access):
 * `unsupported` in a browser without it, and in Node. */
export type LocalNetworkPermission = "granted" | "prompt" | "denied" | "unsupported";

export declare class VelkServeError extends Error {
  readonly name: "VelkServeError";
  /** The service's `error`; `not_running` when nothing answered;
   * `origin_refused` (status 0) also when the browser's preflight was
   * refused; `host_refused` (status 0 in a browser) when the service was
   * addressed by a name; `local_network_blocked` when the browser's local
   * network protection stopped the request. */
  readonly code: ErrorCode;
  /** HTTP status; 0 when no answer came. */
  readonly status: number;
  /** The reader call that failed, when the reader was asked. */
  readonly step: string | null;
  /** The library's status, when the reader was asked. */
  readonly readerStatus: number | null;
  readonly statusText: string | null;
  /** In a browser, for a request that got no answer: the page's local
   * network permission then (`denied` with `local_network_blocked`);
   * null otherwise. */
  readonly permission: LocalNetworkPermission | null;
}

export interface Health {
  service: "velk-serve";
  version: string;
  /** "ok" when a card could be read now; else "degraded", with the reason. */
  status: "ok" | "degraded";
  /** null with "ok". */
  reason: null | "reader_library_missing" | "library_missing" | "reader_unavailable" | "simulated_reader";
  /** The reader library is the simulated one: it reads a sample card, never a real one. */
  simulated: boolean;
}

export interface ReaderState {
  port: number;
  port_open: boolean;
  status: number;
  status_text: string;
  sam_id?: string;
  /** The reader library is the simulated one: it reads a sample card, never a real one. */
  simulated: boolean;
  [key: string]: unknown;
}

export type CheckResult = "ok" | "failed" | "not_applicable";

export interface Card {
  kind: number;
  kind_key: "resident-id" | "residence-permit" | "permanent-residence" | "permanent-residence-v2" | string;
  kind_name: string;
  status: number;
  status_text: string;
  /** Field key to text, as the card holds it. */
  fields: Record<string, string>;
  /** Field key to the field's name for the kind (English). */
  field_labels: Record<string, string>;
  /** The day the checks were made, YYYY-MM-DD. */
  today: string;
  /** Which card this is, as the card events of watch() name it (a count of cards placed). */
  placement: number;
  /** What the reader's selection wrote for the card, in hex; null when it wrote nothing; left
   * out of an answer cut to a few items or masked. */
  card_serial?: string | null;
  /** birth_date, valid_from, valid_until as YYYY-MM-DD; null: long-term or none. */
  dates: Record<string, string | null>;
  validity: {
    state: "valid" | "expired" | "not_yet_valid" | "unknown";
    days_left?: number;
    days_past?: number;
    days_until_start?: number;
  };
  /** reason: English, for logs; code and params: stable and language-neutral, to word the result
   * in the page's language ("withheld" with no params where the answer leaves out what they would show). */
  checks: Record<string, { result: CheckResult; reason: string; code: string;
                           params: Record<string, string | number> }>;
  /** data: URL of the photo; null when asked for none. */
  photo: string | null;
  /** base64, when asked for. */
  fingerprint?: string;
  [key: string]: unknown;
}

export interface ReadOptions {
  /** How long to wait for a card, 0 to 60000 ms; default 0. */
  waitMs?: number;
  /** Default "png". */
  photo?: "png" | "bmp" | "none";
  /** Default false. */
  fingerprint?: boolean;
  /** Cancels the read: the request is closed, the service stops waiting for
   * a card and frees the reader, and the promise rejects with the signal's
   * reason. */
  signal?: AbortSignal;
}

export type WatchEvent =
  | { type: "reader"; state: "connected" | "disconnected" }
  /** placement: which card, as the answer of a read names it (a count of cards placed). */
  | { type: "card"; state: "placed" | "removed"; placement?: number }
  /** A stream starts (again): its current state follows, and what came
   * before it may have been missed. */
  | { type: "connection"; state: "open" }
  | { type: "connection"; state: "lost"; error: VelkServeError; retryMs: number };

export interface WatchOptions {
  /** Stops listening; the promise of watch() then resolves. */
  signal?: AbortSignal;
  /** First wait before opening a lost stream again; default 250 ms. */
  minDelayMs?: number;
  /** Longest wait, the back-off doubles up to it; default 5000 ms. */
  maxDelayMs?: number;
  /** Share one stream among the tabs of the page's origin (Web Locks and
   * BroadcastChannel) where the browser has both; default true. */
  shared?: boolean;
}

export declare class VelkServe {
  constructor(options?: { url?: string; token?: string });
  readonly url: string;
  token: string;
  health(options?: { signal?: AbortSignal }): Promise<Health>;
  reader(options?: { signal?: AbortSignal }): Promise<ReaderState>;
  readCard(options?: ReadOptions): Promise<Card>;
  /** The page's local network permission, as the browser says it now. */
  localNetworkPermission(): Promise<LocalNetworkPermission>;
  /** Rejects with a VelkServeError only for answers another try would not
   * change (HTTP 4xx: token, origin, no such endpoint). */
  watch(onEvent: (event: WatchEvent) => void, options?: WatchOptions): Promise<void>;
}

export default VelkServe;
