'use strict';
// What the package promises beyond the calls: the README's example is the
// one that runs, and the tarball of `npm pack` installs into a fresh project
// and runs it there.

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { LIBRARY_FILE, SAMPLE_CARDS } = require('./helpers');

const HERE = path.resolve(__dirname, '..');
const EXAMPLE = fs.readFileSync(path.join(HERE, 'examples', 'read-card.js'), 'utf8');
// npm's cache lives in the build tree, so that a second run needs no network.
const NPM_CACHE = process.env.VELK_NPM_CACHE ?? path.join(os.tmpdir(), 'velk-npm-cache');

function npm(args, cwd) {
  return execFileSync('npm', [...args, '--no-audit', '--no-fund', '--prefer-offline', '--cache', NPM_CACHE],
    { cwd, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

test('the README example is the example that runs', () => {
  const readme = fs.readFileSync(path.join(HERE, 'README.md'), 'utf8');
  assert.ok(readme.includes(`\`\`\`js\n${EXAMPLE}\`\`\``));
});

// The integrator's guides introduce the package with a snippet of their own;
// run-tests.sh names their folder, as the suite runs from a copy of the package.
const GUIDES = process.env.VELK_GUIDES ?? path.resolve(HERE, '..', '..', '..', 'docs');
const GUIDE_FILES = ['en/integrator.md', 'zh-CN/integrator.md'];

/** The first ```js block after `heading` (its anchor, if any, aside) in a Markdown text. */
function snippetAfter(markdown, heading) {
  const found = new RegExp(`\n${heading.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}( \\{#[\\w-]+\\})?\n`).exec(markdown);
  assert.ok(found, `no heading ${heading}`);
  const from = found.index;
  const match = /\n```js\n([\s\S]*?)```\n/.exec(markdown.slice(from));
  assert.ok(match, `no js block under ${heading}`);
  return match[1];
}

test('the packed tarball installs into a fresh project and runs the README examples', async (t) => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velk-node-pack-'));
  t.after(() => fs.rmSync(work, { recursive: true, force: true }));
  const packed = JSON.parse(npm(['pack', '--json', '--pack-destination', work], HERE))[0];
  const files = packed.files.map((f) => f.path);
  for (const wanted of ['index.js', 'index.d.ts', 'lib/card.js', 'lib/core.js', 'README.md', 'package.json']) {
    assert.ok(files.includes(wanted), `the tarball lacks ${wanted}`);
  }
  assert.ok(!files.some((f) => f.startsWith('test/') || f.startsWith('node_modules/')), files.join(' '));
  const project = path.join(work, 'app');
  fs.mkdirSync(project);
  npm(['init', '-y'], project);
  npm(['install', path.join(work, packed.filename)], project);
  fs.writeFileSync(path.join(project, 'read-card.js'), EXAMPLE);
  const env = { ...process.env, VELK_LIBRARY: LIBRARY_FILE, MOXSIM_CARD: SAMPLE_CARDS.find((f) => f.endsWith('resident-id.card')) };
  const out = execFileSync(process.execPath, ['read-card.js'], { cwd: project, env, encoding: 'utf8' });
  assert.equal(out, 'Resident identity card: 王芳\nborn 1985-06-14 valid until 2038-08-15\n');
  const photo = fs.readFileSync(path.join(project, 'photo.bmp'));
  assert.equal(photo.length, 38862);
  if (process.env.VELK_EXAMPLE_OUT) fs.writeFileSync(process.env.VELK_EXAMPLE_OUT, `${project}$ node read-card.js\n${out}`);

  const run = (file, source) => {
    fs.writeFileSync(path.join(project, file), source);
    return execFileSync(process.execPath, [file], { cwd: project, env, encoding: 'utf8' });
  };
  for (const guide of GUIDE_FILES) {
    await t.test(`the snippet of ${guide}, an ES module with top-level await`, () => {
      const source = snippetAfter(fs.readFileSync(path.join(GUIDES, guide), 'utf8'), '### Node.js');
      const card = JSON.parse(run('guide.mjs', source));
      assert.equal(card.fields.name, '王芳');
    });
  }
  await t.test('named imports, CommonJS and ES module alike, are the one package', () => {
    const cjs = run('named.cjs', "const { CardReader, decode, VelkError } = require('velkdecompose');\n" +
      "console.log(typeof CardReader, typeof decode, typeof VelkError, Object.keys(require('velkdecompose')).sort().join());");
    const esm = run('named.mjs', "import { CardReader, decode, VelkError } from 'velkdecompose';\n" +
      "import * as all from 'velkdecompose';\nimport { createRequire } from 'node:module';\n" +
      "const same = all.default === createRequire(import.meta.url)('velkdecompose') && all.CardReader === all.default.CardReader;\n" +
      "console.log(typeof CardReader, typeof decode, typeof VelkError, Object.keys(all).filter((k) => k !== 'default').sort().join(), same);");
    assert.equal(esm, `${cjs.trimEnd()} true\n`);
    assert.match(cjs, /^function function function /);
  });
});
