// Verifies read receipts with jose, a JOSE library the project did not
// write, as a web application's server in Node would:
//   node receipt_verify.mjs CASES.json
// CASES.json: {"public_jwk": {...}, "cases": [{"name", "receipt", "nonce",
// "now", "max_age", "key": "own"|"other", "other_jwk"?}]}. Prints one JSON
// object: {name: {"valid": bool, "payload"?: {...}, "error"?: "..."}}.
import { readFileSync } from 'node:fs';
import { calculateJwkThumbprint, importJWK, jwtVerify } from 'jose';

const table = JSON.parse(readFileSync(process.argv[2], 'utf8'));

async function verify(receipt, jwk, nonce, now, maxAge) {
    const key = await importJWK(jwk, 'EdDSA');
    const { payload, protectedHeader } = await jwtVerify(receipt, key, {
        algorithms: ['EdDSA'],
        maxTokenAge: maxAge,
        currentDate: new Date(now * 1000),
    });
    if (protectedHeader.kid !== await calculateJwkThumbprint(jwk))
        throw new Error('kid is not the key\'s thumbprint');
    if (payload.nonce !== nonce)
        throw new Error('not the nonce of this read');
    return payload;
}

const results = {};
for (const c of table.cases) {
    const jwk = c.key === 'other' ? table.other_jwk : table.public_jwk;
    try {
        results[c.name] = { valid: true, payload: await verify(c.receipt, jwk, c.nonce, c.now, c.max_age) };
    } catch (error) {
        results[c.name] = { valid: false, error: String(error.code || error.message) };
    }
}
results.thumbprint = await calculateJwkThumbprint(table.public_jwk);
console.log(JSON.stringify(results));
