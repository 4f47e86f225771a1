'use strict';
// Decoding one text block into a Card, beside the raw cardInfoDecode call
// through koffi that it is built on, and what the card core adds when a
// read card is judged: its checks, and its JSON as velk-read prints it, on
// a fixed day. In one process with the library loaded once. Writes Google Benchmark JSON, so that bench/format_table.py puts the
// rows beside the C++ ones.
//
// usage: node bench.js OUT.json TEXT_BLOCK [MIN_TIME_S] [REPETITIONS]

const fs = require('node:fs');
const velk = require('.');

const GROUP = 'binding-node';

function iterationsFor(run, minTime) {
  for (let n = 1; ; n *= 4) {
    const start = process.hrtime.bigint();
    run(n);
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    if (seconds >= minTime / 4) return Math.max(n, Math.floor((n * minTime) / seconds));
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function main() {
  const [out, blockFile, minTimeText = '0.2', repetitionsText = '5'] = process.argv.slice(2);
  const minTime = Number(minTimeText);
  const repetitions = Number(repetitionsText);
  const library = velk.defaultLibrary();
  const block = fs.readFileSync(blockFile);
  if (velk.decode(block, { library }).kind !== velk.CardKind.RESIDENT_ID) throw new Error('bench: the sample card does not decode');

  const raw = library.functions.cardInfoDecode;
  const record = Buffer.alloc(velk.RECORD_SIZE);
  const card = velk.decode(block, { library });
  const day = '2026-12-23';
  const benchmarks = [
    ['floor', (n) => { for (let i = 0; i < n; i += 1) raw(block, record); }],
    ['decode', (n) => { for (let i = 0; i < n; i += 1) velk.decode(block, { library }); }],
    ['checks', (n) => { for (let i = 0; i < n; i += 1) card.checks(day); }],
    ['json', (n) => { for (let i = 0; i < n; i += 1) JSON.stringify(card.toJSON(day), null, 2); }],
  ];
  const counts = new Map(benchmarks.map(([name, run]) => [name, iterationsFor(run, minTime)]));
  // Repetitions in random order, so that both meet the same disturbances.
  const order = benchmarks.flatMap((b) => Array(repetitions).fill(b));
  for (let i = order.length - 1; i > 0; i -= 1) {
    const j = Math.floor(Math.random() * (i + 1));
    [order[i], order[j]] = [order[j], order[i]];
  }
  const samples = new Map(benchmarks.map(([name]) => [name, []]));
  for (const [name, run] of order) {
    const n = counts.get(name);
    const wall = process.hrtime.bigint();
    const cpu = process.cpuUsage();
    run(n);
    const used = process.cpuUsage(cpu);
    samples.get(name).push([Number(process.hrtime.bigint() - wall) / n, ((used.user + used.system) * 1000) / n]);
  }
  const rows = [];
  benchmarks.forEach(([name], index) => {
    const full = `${GROUP}/${name}`;
    const common = { run_name: full, family_index: index, per_family_instance_index: 0, repetitions, time_unit: 'ns' };
    samples.get(name).forEach(([real, cpu], repetition) => {
      rows.push({ name: full, ...common, run_type: 'iteration', repetition_index: repetition,
        iterations: counts.get(name), real_time: real, cpu_time: cpu });
    });
    rows.push({ name: `${full}_median`, ...common, run_type: 'aggregate', aggregate_name: 'median',
      iterations: repetitions, real_time: median(samples.get(name).map((s) => s[0])),
      cpu_time: median(samples.get(name).map((s) => s[1])) });
  });
  const context = { date: new Date().toISOString(), executable: process.execPath, node: process.version, library: library.path };
  fs.writeFileSync(out, JSON.stringify({ context, benchmarks: rows }, null, 2));
}

main();
