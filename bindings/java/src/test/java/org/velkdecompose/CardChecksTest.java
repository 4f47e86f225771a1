package org.velkdecompose;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.LocalDate;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Collectors;
import java.util.stream.IntStream;
import java.util.stream.Stream;
import org.json.JSONArray;
import org.json.JSONObject;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The shared table of check cases, the same file the tools' checks are tested against. */
class CardChecksTest {
    static final Path CASES = TestBuild.CARD_CHECKS;

    static Stream<Arguments> cases() throws Exception {
        JSONObject table = new JSONObject(Files.readString(CASES, StandardCharsets.UTF_8));
        JSONArray cases = table.getJSONArray("cases");
        List<String> order = table.getJSONArray("checks").toList().stream().map(Object::toString)
                .collect(Collectors.toList());
        return IntStream.range(0, cases.length()).mapToObj(cases::getJSONObject)
                .map(entry -> Arguments.of(entry.getString("name"), entry, order));
    }

    private static CardKind kindNamed(String key) {
        return Stream.of(CardKind.values()).filter(kind -> kind.key().equals(key)).findFirst().orElseThrow();
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("cases")
    void everyCheckOfTheCase(String name, JSONObject entry, List<String> order) {
        Map<String, String> fields = new LinkedHashMap<>();
        entry.getJSONObject("fields").toMap().forEach((key, text) -> fields.put(key, text.toString()));
        Card card = Card.fromFields(kindNamed(entry.getString("kind")), fields);
        LocalDate today = LocalDate.parse(entry.getString("today"));
        List<Check> checks = card.checks(today);
        JSONObject json = new JSONObject(card.toJson(today));

        assertEquals(order, checks.stream().map(Check::key).collect(Collectors.toList()));
        List<Runnable> asserts = new ArrayList<>();
        JSONObject expect = entry.getJSONObject("expect");
        for (Check check : checks) {
            JSONObject wanted = expect.getJSONObject(check.key());
            assertEquals(wanted.getString("result"), check.outcome().key(), check.toString());
            assertEquals(wanted.getString("code"), check.code(), check.toString());
            assertTrue(wanted.getJSONObject("params").similar(new JSONObject(check.params())),
                    check + ": " + check.params());
            JSONArray parts = wanted.optJSONArray("reason_contains");
            for (int i = 0; parts != null && i < parts.length(); i++) {
                assertTrue(check.reason().contains(parts.getString(i)), check + " lacks " + parts.getString(i));
            }
        }
        if (entry.has("validity")) {
            assertTrue(entry.getJSONObject("validity").similar(json.getJSONObject("validity")), json.toString(2));
        }
        if (entry.has("dates")) {
            assertTrue(entry.getJSONObject("dates").similar(json.getJSONObject("dates")), json.toString(2));
        }
    }

    @Test
    void theCountryTableIsIsoCodesTable() throws Exception {
        Path generated = Files.createTempFile("iso_3166-1", ".tsv");
        try {
            Process update = new ProcessBuilder("bash", "update-countries.sh",
                    "/usr/share/iso-codes/json/iso_3166-1.json", generated.toString()).inheritIO().start();
            assertEquals(0, update.waitFor());
            String shipped;
            try (BufferedReader in = new BufferedReader(new InputStreamReader(
                    CardChecks.class.getResourceAsStream("iso_3166-1.tsv"), StandardCharsets.UTF_8))) {
                shipped = in.lines().collect(Collectors.joining("\n", "", "\n"));
            }
            assertEquals(Files.readString(generated, StandardCharsets.UTF_8), shipped,
                    "run bindings/java/update-countries.sh");
        } finally {
            Files.deleteIfExists(generated);
        }
    }
}
