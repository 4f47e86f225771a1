package org.velkdecompose.receipts;

import com.nimbusds.jose.JWSAlgorithm;
import com.nimbusds.jose.JWSObject;
import com.nimbusds.jose.crypto.Ed25519Verifier;
import com.nimbusds.jose.jwk.OctetKeyPair;
import java.time.Duration;
import java.time.Instant;
import java.util.Map;
import java.util.Objects;

/**
 * Verifies a read receipt on the web application's server, with Nimbus JOSE:
 * the signature with the counter's enrolled key, the key's thumbprint as kid,
 * the nonce the server made for this read, the origin of the application's own
 * pages, then the receipt's age.
 */
public final class ReceiptVerifier {
    private final OctetKeyPair key;
    private final Duration maxAge;

    /** publicJwk: the JWK that velk-serve --public-key printed. */
    public ReceiptVerifier(String publicJwk, Duration maxAge) throws Exception {
        this.key = OctetKeyPair.parse(publicJwk);
        this.maxAge = maxAge;
    }

    /**
     * The receipt's claims; use these, never the unsigned copy beside it. origin: this
     * application's own, such as "https://counter.example" (null for a program on the counter PC,
     * which sends none).
     */
    public Map<String, Object> verify(String receipt, String nonce, String origin, Instant now) throws Exception {
        JWSObject jws = JWSObject.parse(receipt);
        if (!JWSAlgorithm.EdDSA.equals(jws.getHeader().getAlgorithm())
                || !jws.verify(new Ed25519Verifier(key)))
            throw new SecurityException("the signature is not the counter's");
        if (!key.computeThumbprint().toString().equals(jws.getHeader().getKeyID()))
            throw new SecurityException("kid is not the key's thumbprint");
        Map<String, Object> claims = jws.getPayload().toJSONObject();
        if (!nonce.equals(claims.get("nonce")))
            throw new SecurityException("not the receipt of this read");
        if (!Objects.equals(origin, claims.get("origin"))) // another site's page read this card
            throw new SecurityException("not a receipt of this application's pages");
        Instant issued = Instant.ofEpochSecond(((Number) claims.get("iat")).longValue());
        if (issued.isBefore(now.minus(maxAge)) || issued.isAfter(now.plusSeconds(5)))
            throw new SecurityException("the receipt is too old");
        return claims;
    }
}
