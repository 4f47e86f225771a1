"""Verifying a read receipt on the web application's server, with jwcrypto:
the signature with the counter's enrolled key, then the nonce the server
made for this read, then the receipt's age."""

import json
import time

from jwcrypto import jwk, jws


def verify_receipt(receipt, public_jwk, nonce, max_age=120, now=None):
    token = jws.JWS()
    token.deserialize(receipt)
    token.verify(jwk.JWK(**public_jwk), alg="EdDSA")  # raises when forged
    claims = json.loads(token.payload)
    if claims["nonce"] != nonce:
        raise ValueError("not the receipt of this read")
    now = time.time() if now is None else now
    if not now - max_age <= claims["iat"] <= now + 5:
        raise ValueError("the receipt is too old")
    return claims  # use these, never the unsigned copy beside the receipt
