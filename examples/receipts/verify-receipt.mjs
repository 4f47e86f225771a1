// Verifying a read receipt on the web application's server, with jose:
// the signature with the counter's enrolled key, the key's thumbprint as
// kid, the receipt's age, then the nonce the server made for this read and
// the origin of the application's own pages (null for a program on the
// counter PC, which sends none).
import { calculateJwkThumbprint, importJWK, jwtVerify } from "jose";

export async function verifyReceipt(receipt, publicJwk, nonce, origin, { maxAge = 120, now = new Date() } = {}) {
  const key = await importJWK(publicJwk, "EdDSA");
  const { payload, protectedHeader } = await jwtVerify(receipt, key, {
    algorithms: ["EdDSA"],
    maxTokenAge: maxAge,
    currentDate: now,
  });
  if (protectedHeader.kid !== (await calculateJwkThumbprint(publicJwk)))
    throw new Error("kid is not the key's thumbprint");
  if (payload.nonce !== nonce) throw new Error("not the receipt of this read");
  // Another site's page read this card.
  if (payload.origin !== origin) throw new Error("not a receipt of this application's pages");
  return payload; // use this, never the unsigned copy beside the receipt
}
