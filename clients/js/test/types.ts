// Compiled, not run (tsc --noEmit --strict): the declarations in index.d.ts
// describe the client as a TypeScript project uses it, and refuse what the
// service would refuse.
import {
  VelkServe, VelkServeError, isLoopbackUrl, type Card, type LocalNetworkPermission, type WatchEvent,
} from "../index.js";

const service = new VelkServe({ url: "http://127.0.0.1:47701", token: "t" });
const local: boolean = isLoopbackUrl(service.url) && isLoopbackUrl(new URL("http://[::1]:47701"));
void local;

export async function read(): Promise<string> {
  const health = await service.health();
  const reader = await service.reader();
  const card: Card = await service.readCard({ waitMs: 30000, photo: "png", fingerprint: true });
  const until: string | null = card.dates.valid_until;
  const state: "valid" | "expired" | "not_yet_valid" | "unknown" = card.validity.state;
  return `${health.version} ${reader.port_open} ${card.fields.name} ${until} ${state}`;
}

export function failure(error: unknown): number | null {
  if (error instanceof VelkServeError) {
    const code: string = error.code;
    const http: number = error.status;
    return code === "not_running" ? http : error.readerStatus;
  }
  return null;
}

export async function listen(signal: AbortSignal): Promise<void> {
  await service.watch((event: WatchEvent) => {
    if (event.type === "card") {
      const placed: boolean = event.state === "placed";
      void placed;
    } else if (event.type === "connection" && event.state === "lost") {
      const retry: number = event.retryMs;
      const why: VelkServeError = event.error;
      void retry, why;
    }
  }, { signal, minDelayMs: 100, maxDelayMs: 2000, shared: false });
}

export async function blocked(error: VelkServeError): Promise<boolean> {
  const now: LocalNetworkPermission = await service.localNetworkPermission();
  const then: LocalNetworkPermission | null = error.permission;
  return error.code === "local_network_blocked" && (now === "denied" || then === "denied");
}

// @ts-expect-error the permission is granted, prompt, denied or unsupported
export const notAPermission: LocalNetworkPermission = "allowed";

// @ts-expect-error the photo is png, bmp or none
void service.readCard({ photo: "jpeg" });
// @ts-expect-error the wait is a number of milliseconds
void service.readCard({ waitMs: "30s" });
// @ts-expect-error the card's events are placed and removed
export const wrong: WatchEvent = { type: "card", state: "inserted" };
