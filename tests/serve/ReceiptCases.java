package org.velkdecompose.receipts;

import com.nimbusds.jose.util.JSONObjectUtils;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.time.Instant;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * Runs the receipt verifier of the integrator's guide over a table of cases,
 * as receipt_verify.mjs does for Node:
 *   java ReceiptCases CASES.json
 * prints one JSON object {name: {"valid": bool, "payload"?: {...}, "error"?: "..."}}.
 */
public final class ReceiptCases {
    public static void main(String[] args) throws Exception {
        Map<String, Object> table = JSONObjectUtils.parse(Files.readString(Path.of(args[0])));
        Map<String, Object> results = new LinkedHashMap<>();
        for (Object item : (List<?>) table.get("cases")) {
            @SuppressWarnings("unchecked")
            Map<String, Object> c = (Map<String, Object>) item;
            String jwkKey = "other".equals(c.get("key")) ? "other_jwk" : "public_jwk";
            @SuppressWarnings("unchecked")
            Map<String, Object> jwk = (Map<String, Object>) table.get(jwkKey);
            long maxAge = ((Number) c.get("max_age")).longValue();
            Instant now = Instant.ofEpochMilli((long) (((Number) c.get("now")).doubleValue() * 1000));
            Map<String, Object> result = new LinkedHashMap<>();
            try {
                ReceiptVerifier verifier = new ReceiptVerifier(
                        JSONObjectUtils.toJSONString(jwk), Duration.ofSeconds(maxAge));
                result.put("payload", verifier.verify((String) c.get("receipt"), (String) c.get("nonce"),
                        (String) c.get("origin"), now));
                result.put("valid", true);
            } catch (Exception error) {
                result.put("valid", false);
                result.put("error", String.valueOf(error.getMessage()));
            }
            results.put((String) c.get("name"), result);
        }
        System.out.println(JSONObjectUtils.toJSONString(results));
    }
}
