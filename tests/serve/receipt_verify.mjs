// Runs the receipt verifier of the integrator's guide
// (examples/receipts/verify-receipt.mjs, with jose, a JOSE library the
// project did not write) over a table of cases:
//   node receipt_verify.mjs CASES.json
// CASES.json: {"public_jwk": {...}, "cases": [{"name", "receipt", "nonce",
// "origin", "now", "max_age", "key": "own"|"other", "other_jwk"?}]}. Prints one JSON
// object: {name: {"valid": bool, "payload"?: {...}, "error"?: "..."}}.
import { readFileSync } from 'node:fs';
import { calculateJwkThumbprint } from 'jose';
import { verifyReceipt } from './verify-receipt.mjs';

const table = JSON.parse(readFileSync(process.argv[2], 'utf8'));

const results = {};
for (const c of table.cases) {
    const jwk = c.key === 'other' ? table.other_jwk : table.public_jwk;
    try {
        const payload = await verifyReceipt(c.receipt, jwk, c.nonce, c.origin,
                                            { maxAge: c.max_age, now: new Date(c.now * 1000) });
        results[c.name] = { valid: true, payload };
    } catch (error) {
        results[c.name] = { valid: false, error: String(error.code || error.message) };
    }
}
results.thumbprint = await calculateJwkThumbprint(table.public_jwk);
console.log(JSON.stringify(results));
