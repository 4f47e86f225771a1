"""Verifying a read receipt on the web application's server, with jwcrypto:
the signature with the counter's enrolled key, then the nonce the server
made for this read, the origin of the application's own pages, then the
receipt's age."""

import json
import time

from jwcrypto import jwk, jws


def verify_receipt(receipt, public_jwk, nonce, origin, max_age=120, now=None):
    """origin: this application's own, such as "https://counter.example"
    (None for a program on the counter PC, which sends none)."""
    token = jws.JWS()
    token.deserialize(receipt)
    token.verify(jwk.JWK(**public_jwk), alg="EdDSA")  # raises when forged
    claims = json.loads(token.payload)
    if claims["nonce"] != nonce:
        raise ValueError("not the receipt of this read")
    if claims["origin"] != origin:  # another site's page read this card
        raise ValueError("not a receipt of this application's pages")
    now = time.time() if now is None else now
    if not now - max_age <= claims["iat"] <= now + 5:
        raise ValueError("the receipt is too old")
    return claims  # use these, never the unsigned copy beside the receipt
