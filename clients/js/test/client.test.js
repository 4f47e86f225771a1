// The client against a running velk-serve on the simulated reader: each
// call, each failure the service reports (the table shared with the page's
// browser tests), the two failures without an answer, and watch() with its
// abort signal and its reconnection.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { VelkServe, VelkServeError } from "../index.js";
import { FAILURES, ROOT, startService } from "./service.js";

const SAMPLE_NAMES = {
  "resident-id": ["name", "王芳"],
  "residence-permit": ["name", "陈家明"],
  "permanent-residence": ["chinese_name", "穆乐安"],
  "permanent-residence-v2": ["name", "约翰逊"],
};

let service;
before(async () => {
  service = await startService();
});
after(async () => {
  assert.equal(await service.stop(), 0, service.log());
});

// A loopback HTTP server of the test's own, for answers velk-serve never gives.
async function fakeServer(handler) {
  const server = createServer(handler);
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  };
}

async function rejection(promise) {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  assert.fail("the call did not fail");
}

test("health and reader", async () => {
  const client = new VelkServe({ url: service.url + "/" });
  assert.deepEqual(await client.health(), { service: "velk-serve", version: (await client.health()).version, status: "degraded", reason: "simulated_reader", simulated: true });
  const reader = await client.reader();
  assert.equal(reader.port, 1001);
  assert.equal(reader.port_open, true);
  assert.equal(reader.status_text, "success");
});

test("readCard reads each sample card", async (t) => {
  const client = new VelkServe({ url: service.url });
  for (const [card, [key, name]] of Object.entries(SAMPLE_NAMES)) {
    await t.test(card, async () => {
      service.control({ card_file_name: card });
      const read = await client.readCard();
      assert.equal(read.kind_key, card);
      assert.equal(read.fields[key], name);
      assert.match(read.photo, /^data:image\/png;base64,/);
      assert.equal(read.fingerprint, undefined);
    });
  }
  service.control({ card_file_name: "resident-id" });
  const bare = await client.readCard({ photo: "none", fingerprint: true });
  assert.equal(bare.photo, null);
  assert.equal(typeof bare.fingerprint, "string");
  const bmp = await client.readCard({ photo: "bmp" });
  assert.match(bmp.photo, /^data:image\/bmp;base64,Qk/);
});

test("each read failure is a VelkServeError with the service's code", async (t) => {
  const client = new VelkServe({ url: service.url });
  for (const failure of FAILURES.cases) {
    await t.test(failure.name, async () => {
      service.control(failure.control);
      const error = await rejection(client.readCard({ ...failure.request, photo: "none" }));
      assert.ok(error instanceof VelkServeError && error instanceof Error);
      assert.equal(error.name, "VelkServeError");
      assert.deepEqual(
        [error.code, error.status, error.readerStatus, error.step],
        [failure.error, failure.http, failure.reader_status, failure.step]);
      assert.ok(error.message.length > 0);
    });
  }
  service.control({});
});

test("token missing, wrong and right", async (t) => {
  const file = join(service.folder, "token");
  writeFileSync(file, "s3cret-token\n", { mode: 0o600 });
  const guarded = await startService(["--token-file", file]);
  try {
    for (const [token, code] of [["", "token_missing"], ["not-it", "token_wrong"]]) {
      await t.test(code, async () => {
        const client = new VelkServe({ url: guarded.url, token });
        for (const call of [() => client.health(), () => client.readCard(),
                            () => client.watch(() => {})]) {
          const error = await rejection(call());
          assert.deepEqual([error.code, error.status], [code, 401]);
        }
      });
    }
    const calls = guarded.calls().length;
    const card = await new VelkServe({ url: guarded.url, token: "s3cret-token" }).readCard();
    assert.equal(card.kind_key, "resident-id");
    assert.ok(guarded.calls().length > calls);
  } finally {
    assert.equal(await guarded.stop(), 0);
  }
});

test("the token goes to the service on this computer only", async (t) => {
  const addresses = JSON.parse(readFileSync(join(ROOT, "tests/serve/service_addresses.json"), "utf8"));
  const asked = [];
  const ownFetch = globalThis.fetch;
  // No network here: what matters is whether a request was made at all.
  globalThis.fetch = async (url, init = {}) => {
    asked.push([String(url), (init.headers || {}).Authorization]);
    throw new TypeError("fetch failed");
  };
  try {
    for (const address of addresses.elsewhere) {
      await t.test(address, async () => {
        const client = new VelkServe({ url: address.replaceAll("{port}", "47701"), token: "s3cret" });
        const stop = new AbortController();
        for (const call of [() => client.health(), () => client.reader(), () => client.readCard(),
                            () => client.watch(() => {}, { signal: stop.signal })]) {
          const error = await rejection(call());
          assert.ok(error instanceof VelkServeError);
          assert.deepEqual([error.code, error.status], ["not_loopback", 0]);
        }
        stop.abort();
        // A token set after the client was made is kept back too.
        const later = new VelkServe({ url: address.replaceAll("{port}", "47701") });
        later.token = "s3cret";
        assert.equal((await rejection(later.readCard())).code, "not_loopback");
        assert.deepEqual(asked, []);
      });
    }
    // The loopback names get it.
    for (const address of addresses.loopback) {
      const url = address.replaceAll("{port}", "47701");
      await rejection(new VelkServe({ url, token: "s3cret" }).health());
      assert.deepEqual(asked.pop(), [`${url.replace(/\/$/, "")}/v1/health`, "Bearer s3cret"]);
    }
  } finally {
    globalThis.fetch = ownFetch;
  }
});

test("no service at the address is not_running", async () => {
  const gone = await fakeServer(() => {});
  await gone.close();
  const client = new VelkServe({ url: gone.url });
  for (const call of [() => client.health(), () => client.reader(), () => client.readCard()]) {
    const error = await rejection(call());
    assert.ok(error instanceof VelkServeError);
    // Outside a browser no local network protection is asked.
    assert.deepEqual([error.code, error.status, error.permission], ["not_running", 0, null]);
  }
  assert.equal(await client.localNetworkPermission(), "unsupported");
});

test("the service addressed by a name is host_refused, saying which address to use", async () => {
  // The origin is not the matter: the service refuses the Host before it.
  const port = new URL(service.url).port;
  const client = new VelkServe({ url: `http://localhost:${port}` });
  const error = await rejection(client.reader());
  assert.ok(error instanceof VelkServeError);
  assert.deepEqual([error.code, error.status], ["host_refused", 421]);
  assert.ok(error.message.endsWith(`: use http://127.0.0.1:${port}, not http://localhost:${port}`), error.message);
});

test("an answer that is not the service's JSON is bad_answer", async (t) => {
  const cases = [
    ["success that is no JSON", 200, "text/html", "<html>a proxy's page</html>"],
    ["failure that is no JSON", 502, "text/plain", "Bad Gateway"],
    ["JSON failure without a code", 500, "application/json", '{"detail": "x"}'],
  ];
  for (const [name, status, type, body] of cases) {
    await t.test(name, async () => {
      const server = await fakeServer((request, response) => {
        response.writeHead(status, { "Content-Type": type });
        response.end(body);
      });
      try {
        const error = await rejection(new VelkServe({ url: server.url }).health());
        assert.deepEqual([error.code, error.status], ["bad_answer", status]);
      } finally {
        await server.close();
      }
    });
  }
});

test("readCard stops waiting when its signal aborts", async () => {
  service.control({ card: "absent" });
  const client = new VelkServe({ url: service.url });
  const started = Date.now();
  const error = await rejection(client.readCard({ waitMs: 20000, signal: AbortSignal.timeout(300) }));
  assert.ok(!(error instanceof VelkServeError), String(error));
  assert.ok(["AbortError", "TimeoutError"].includes(error.name), error.name);
  assert.ok(Date.now() - started < 10000);
  // The service heard the hang-up: it stops looking for the card at once
  // and the reader is free for the next read, which waits for nobody.
  for (let i = 0; i < 200 && !service.log().includes("client hung up"); i++) await sleep(25);
  assert.match(service.log(), /client hung up/);
  const looks = service.calls().filter((call) => call === "MOX_StartFindIDCard").length;
  await sleep(400);
  assert.equal(service.calls().filter((call) => call === "MOX_StartFindIDCard").length, looks);
  service.control({ card_file_name: "residence-permit" });
  const card = await client.readCard({ waitMs: 0, photo: "none" });
  assert.equal(card.kind_key, "residence-permit");
  service.control({});
});

// The events as a client sees them, until `until` says stop.
function collect(client, until, options = {}) {
  const events = [];
  const errors = [];
  const controller = new AbortController();
  const done = client.watch((event) => {
    events.push(event.type === "connection" ? `connection:${event.state}` : `${event.type}:${event.state}`);
    if (event.type === "connection" && event.state === "lost") errors.push(event.error);
    if (until(events)) controller.abort();
  }, { signal: controller.signal, ...options });
  return { events, errors, done, controller };
}

test("watch parses the event stream however it is cut", async () => {
  const server = await fakeServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/event-stream" });
    const parts = [": hello\r\n\r\n", "event: reader\r\ndata: {\"state\":\"connected\"}\r\n\r",
                   "\nevent: card\ndata: {\"sta", "te\":\"placed\"}\n\n",
                   "event: other\ndata: {}\n\n", ": keep-alive\n\n",
                   "event: card\rdata: {\"state\":\"removed\"}\r\r"];
    let i = 0;
    const next = () => {
      if (i < parts.length) response.write(parts[i++]);
      if (i < parts.length) setTimeout(next, 20);
    };
    next();
  });
  try {
    const { events, done } = collect(new VelkServe({ url: server.url }), (e) => e.length >= 4);
    await done;
    assert.deepEqual(events, ["connection:open", "reader:connected", "card:placed", "card:removed"]);
  } finally {
    await server.close();
  }
});

test("watch sends the token and rejects an answer another try would not change", async () => {
  let authorization;
  const server = await fakeServer((request, response) => {
    authorization = request.headers.authorization;
    response.writeHead(404, { "Content-Type": "application/json" });
    response.end('{"error":"not_found","message":"no such endpoint","status":null,"status_text":null,"step":null}');
  });
  try {
    const error = await rejection(new VelkServe({ url: server.url, token: "abc" }).watch(() => {}));
    assert.deepEqual([error.code, error.status], ["not_found", 404]);
    assert.equal(authorization, "Bearer abc");
  } finally {
    await server.close();
  }
});

// How a stream can fail, each followed by the same back-off and a new try:
// the connection dropped, or an answer of 5xx (a service restarting behind
// a proxy, a service's own internal failure). The third connection lasts.
const LOST_STREAMS = [
  ["the connection drops", (response) => {
    response.writeHead(200, { "Content-Type": "text/event-stream" });
    response.write('event: card\ndata: {"state":"removed"}\n\n');
    setTimeout(() => response.destroy(), 30);
  }, ["connection:open", "card:removed", "connection:lost"], "not_running"],
  ["the service answers 503", (response) => {
    response.writeHead(503, { "Content-Type": "application/json" });
    response.end('{"error":"internal","message":"restarting","status":null,"status_text":null,"step":null}');
  }, ["connection:lost"], "internal"],
  ["a proxy answers 502", (response) => {
    response.writeHead(502, { "Content-Type": "text/plain" });
    response.end("Bad Gateway");
  }, ["connection:lost"], "bad_answer"],
];

test("watch reconnects after the stream is lost and stops on abort", async (t) => {
  for (const [name, fail, failedEvents, code] of LOST_STREAMS) {
    await t.test(name, async () => {
      let connections = 0;
      const server = await fakeServer((request, response) => {
        connections += 1;
        if (connections < 3) return fail(response);
        response.writeHead(200, { "Content-Type": "text/event-stream" });
        response.write('event: card\ndata: {"state":"removed"}\n\n');
      });
      try {
        const started = Date.now();
        const { events, errors, done } = collect(new VelkServe({ url: server.url }),
          (e) => e.at(-1) === "card:removed" && connections >= 3,
          { minDelayMs: 50, maxDelayMs: 100 });
        await done;
        assert.deepEqual(events, [...failedEvents, ...failedEvents,
                                  "connection:open", "card:removed"]);
        assert.deepEqual(errors.map((e) => e.code), [code, code]);
        assert.ok(Date.now() - started >= 150, "the back-off waits between tries");
      } finally {
        await server.close();
      }
    });
  }
});

test("watch against velk-serve: card and reader events, abort ends it", async () => {
  const watched = await startService(["--poll-ms", "100"]);
  try {
    watched.control({ card: "absent" });
    const { events, done } = collect(new VelkServe({ url: watched.url }),
      (e) => e.at(-1) === "card:placed" && e.includes("reader:disconnected"));
    const until = (wanted) => new Promise((resolve, reject) => {
      const started = Date.now();
      const poll = setInterval(() => {
        if (events.at(-1) === wanted) {
          clearInterval(poll);
          resolve();
        } else if (Date.now() - started > 10000) {
          clearInterval(poll);
          reject(new Error(`waited for ${wanted}, got ${events}`));
        }
      }, 10);
    });
    await until("card:removed"); // where things stand, on connecting
    watched.control({ unplugged: 4099 });
    await until("reader:disconnected");
    watched.control({ card: "absent" });
    await until("card:removed");
    watched.control({ card: "present" });
    await done; // placed, then aborted: the promise resolves
    assert.deepEqual(events, ["connection:open", "reader:connected", "card:removed",
                              "reader:disconnected", "reader:connected", "card:removed",
                              "card:placed"]);
  } finally {
    assert.equal(await watched.stop(), 0);
  }
});
