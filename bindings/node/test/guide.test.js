'use strict';
// The integrator's guide's Node.js code for "is this card good enough", as
// it stands in the English and the Chinese guide, run on the sample cards.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const velk = require('..');
const { CHECK_TABLE_FILE, SAMPLE_CARDS, sim } = require('./helpers');

// The checks' table names the repository, as the suite may run from a copy of the package.
const DOCS = path.resolve(path.dirname(CHECK_TABLE_FILE), '..', '..', 'docs');
const TODAY = '2026-12-23';

function goodEnoughOf(guide) {
  const text = fs.readFileSync(guide, 'utf8');
  const code = /```js\n(\/\/[^\n]*\nconst goodEnough = [\s\S]*?)```/.exec(text);
  assert.ok(code, `${guide} has no goodEnough in JavaScript`);
  // The guide's own code, from this repository.
  return new Function(`${code[1]}; return goodEnough;`)(); // eslint-disable-line no-new-func
}

for (const language of ['en', 'zh-CN']) {
  test(`the ${language} guide's goodEnough takes a valid card and leaves an expired one`, () => {
    const goodEnough = goodEnoughOf(path.join(DOCS, language, 'integrator.md'));
    // The permanent residence sample expired on 2026-03-01.
    for (const [name, expected] of [['resident-id', true], ['residence-permit', true], ['permanent-residence', false]]) {
      sim().loadCardFile(SAMPLE_CARDS.find((file) => path.basename(file) === `${name}.card`));
      const reader = new velk.CardReader();
      try {
        assert.ok(reader.findCard());
        assert.equal(goodEnough(reader.read(), TODAY), expected, name);
      } finally {
        reader.close();
      }
    }
  });
}
