package org.velkdecompose;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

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

/**
 * The card core through the binding: the shared table of check cases (the file the tools' checks
 * are tested against), every code as check_codes.json lists it, and masking and cut-down answers
 * against card_masks.json and velk-read.
 */
class CardChecksTest {
    static final Path CASES = TestBuild.CARD_CHECKS;
    static final LocalDate TODAY = LocalDate.of(2026, 12, 23);

    static JSONObject table(String name) throws Exception {
        return new JSONObject(Files.readString(CASES.resolveSibling(name), StandardCharsets.UTF_8));
    }

    static Stream<Arguments> cases() throws Exception {
        JSONObject table = table("card_checks.json");
        JSONArray cases = table.getJSONArray("cases");
        List<String> order = table.getJSONArray("checks").toList().stream().map(Object::toString)
                .collect(Collectors.toList());
        return IntStream.range(0, cases.length()).mapToObj(cases::getJSONObject)
                .map(entry -> Arguments.of(entry.getString("name"), entry, order));
    }

    private static CardKind kindNamed(String key) {
        return Stream.of(CardKind.values()).filter(kind -> kind.key().equals(key)).findFirst().orElseThrow();
    }

    private static Card cardOf(String kind, JSONObject texts) {
        Map<String, String> fields = new LinkedHashMap<>();
        texts.toMap().forEach((key, text) -> fields.put(key, text.toString()));
        return TestBuild.velk().cardOf(kindNamed(kind), fields);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("cases")
    void everyCheckOfTheCase(String name, JSONObject entry, List<String> order) throws Exception {
        Card card = cardOf(entry.getString("kind"), entry.getJSONObject("fields"));
        LocalDate today = LocalDate.parse(entry.getString("today"));
        Map<String, Check> checks = card.checks(today);
        JSONObject json = new JSONObject(card.toJson(today));
        JSONObject codes = table("check_codes.json").getJSONObject("codes");

        assertEquals(order, new ArrayList<>(checks.keySet()));
        assertEquals(Check.KEYS, order);
        JSONObject expect = entry.getJSONObject("expect");
        for (Check check : checks.values()) {
            JSONObject wanted = expect.getJSONObject(check.key());
            assertEquals(wanted.getString("result"), check.outcome().key(), check.toString());
            assertEquals(wanted.getString("code"), check.code(), check.toString());
            assertTrue(wanted.getJSONObject("params").similar(new JSONObject(check.params())),
                    check + ": " + check.params());
            JSONArray parts = wanted.optJSONArray("reason_contains");
            for (int i = 0; parts != null && i < parts.length(); i++) {
                assertTrue(check.reason().contains(parts.getString(i)), check + " lacks " + parts.getString(i));
            }
            // As check_codes.json lists the code: its check, its result, its params and their types.
            JSONObject listed = codes.getJSONObject(check.code());
            assertTrue(listed.getJSONArray("checks").toList().contains(check.key()), check.toString());
            assertTrue(listed.getJSONArray("results").toList().contains(check.outcome().key()), check.toString());
            assertEquals(listed.getJSONObject("params").keySet(), check.params().keySet(), check.toString());
            check.params().forEach((param, value) -> assertEquals(
                    "integer".equals(listed.getJSONObject("params").getJSONObject(param).getString("type")),
                    value instanceof Long, check + ": " + param));
            // What the JSON says is what the check says.
            assertTrue(json.getJSONObject("checks").getJSONObject(check.key())
                    .similar(new JSONObject(Map.of("result", check.outcome().key(), "reason", check.reason(),
                            "code", check.code(), "params", check.params()))), check.toString());
        }
        if (entry.has("validity")) {
            assertTrue(entry.getJSONObject("validity").similar(json.getJSONObject("validity")), json.toString(2));
            assertEquals(entry.getJSONObject("validity").getString("state"), card.validity(today).state().key());
        }
        if (entry.has("dates")) {
            assertTrue(entry.getJSONObject("dates").similar(json.getJSONObject("dates")), json.toString(2));
        }
    }

    static Stream<Arguments> maskedValues() throws Exception {
        JSONArray values = table("card_masks.json").getJSONArray("values");
        return IntStream.range(0, values.length()).mapToObj(values::getJSONObject)
                .map(value -> Arguments.of(value.getString("style") + " " + value.getString("value"), value));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("maskedValues")
    void maskedValue(String name, JSONObject value) {
        MaskStyle style = MaskStyle.valueOf(value.getString("style").toUpperCase(java.util.Locale.ROOT));
        assertEquals(value.getString("masked"), TestBuild.velk().maskText(value.getString("value"), style));
    }

    private static Card readSample(String sample) {
        Moxsim moxsim = TestBuild.freshReader();
        assertEquals(Status.OK, moxsim.moxsim_load_card_file(TestBuild.sample(sample).toString()));
        try (CardReader reader = TestBuild.velk().openReader(Moxsim.PORT)) {
            assertTrue(reader.findCard());
            return reader.read();
        }
    }

    private static List<String> strings(JSONArray array) {
        return array.toList().stream().map(Object::toString).collect(Collectors.toList());
    }

    @Test
    void maskedFieldsOfEachSampleCard() throws Exception {
        JSONObject masks = table("card_masks.json");
        List<String> items = strings(masks.getJSONArray("items"));
        for (String sample : masks.getJSONObject("cards").keySet()) {
            String text = readSample(sample).toJson(TODAY, items, true);
            JSONObject masked = new JSONObject(text);
            assertTrue(masks.getJSONObject("cards").getJSONObject(sample).similar(masked.getJSONObject("fields")),
                    sample + ": " + text);
            assertEquals(java.util.Set.of("kind", "kind_key", "kind_name", "status", "status_text", "fields", "today"),
                    masked.keySet());
        }
    }

    static Stream<Arguments> answers() throws Exception {
        JSONArray answers = table("card_masks.json").getJSONArray("answers");
        return IntStream.range(0, answers.length()).mapToObj(answers::getJSONObject)
                .map(answer -> Arguments.of(answer.getString("name"), answer));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("answers")
    void answersGiveAwayNothingTheyLeaveOut(String name, JSONObject answer) throws Exception {
        String sample = answer.getString("card");
        Card card = readSample(sample);
        List<String> items = strings(answer.getJSONArray("items"));
        boolean mask = answer.getBoolean("mask");
        String text = card.toJson(TODAY, items, mask);
        List<String> arguments = new ArrayList<>(List.of("--json", "--today", TODAY.toString(), "--fields",
                String.join(",", items)));
        if (mask) {
            arguments.add("--mask");
        }
        assertEquals(TestBuild.toolOutput("velk-read", Map.of("MOXSIM_CARD", TestBuild.sample(sample).toString()),
                arguments.toArray(new String[0])), text);
        JSONObject json = new JSONObject(text);
        JSONObject whole = new JSONObject(card.toJson(TODAY));
        for (String key : answer.keySet()) {
            if (key.equals("fields") || key.equals("dates")) {
                assertTrue(answer.getJSONObject(key).similar(json.getJSONObject(key)), key + ": " + text);
            }
        }
        JSONObject wanted = answer.getJSONObject("checks");
        for (String key : wanted.keySet()) {
            JSONObject check = json.getJSONObject("checks").getJSONObject(key);
            JSONObject real = whole.getJSONObject("checks").getJSONObject(key);
            assertEquals(wanted.getString(key), check.getString("code"), key);
            assertEquals(real.getString("result"), check.getString("result"), key);
            if (check.getString("code").equals("withheld")) {
                assertTrue(check.getJSONObject("params").isEmpty(), key);
                assertNotEquals(real.getString("reason"), check.getString("reason"), key);
            } else {
                assertTrue(real.similar(check), key);
            }
        }
    }

    @Test
    void unknownItemsAndFieldsAreRefused() {
        Card card = TestBuild.velk().cardOf(CardKind.RESIDENT_ID, Map.of("name", "王芳"));
        IllegalArgumentException item = assertThrows(IllegalArgumentException.class,
                () -> card.toJson(TODAY, List.of("nmae"), false));
        assertTrue(item.getMessage().contains("nmae"), item.getMessage());
        assertThrows(IllegalArgumentException.class,
                () -> TestBuild.velk().cardOf(CardKind.RESIDENT_ID, Map.of("pass_number", "H12345678")));
        assertThrows(IllegalArgumentException.class,
                () -> TestBuild.velk().cardOf(CardKind.RESIDENT_ID, Map.of("name", "长".repeat(16))));
        assertThrows(IllegalArgumentException.class, () -> card.label("no_such_field", Language.CHINESE));
    }

    @Test
    void labelsOfEveryFieldAndKindInBothLanguages() {
        for (CardKind kind : CardKind.values()) {
            Card card = TestBuild.velk().cardOf(kind, Map.of());
            for (String key : card.fields().keySet()) {
                assertTrue(!card.label(key, Language.CHINESE).isEmpty() && !card.label(key, Language.ENGLISH).isEmpty(),
                        kind + " " + key);
            }
            assertEquals(kind.label(), card.kindLabel(Language.ENGLISH));
            assertNotEquals(kind.label(), card.kindLabel(Language.CHINESE));
        }
        Card card = TestBuild.velk().cardOf(CardKind.RESIDENT_ID, Map.of());
        assertEquals(List.of("公民身份号码", "Identity number"),
                List.of(card.label("id_number", Language.CHINESE), card.label("id_number", Language.ENGLISH)));
    }

    @Test
    void verdictOfTheFirstCaseOnDaysAroundItsValidity() throws Exception {
        JSONObject first = table("card_checks.json").getJSONArray("cases").getJSONObject(0);
        assertEquals("resident id, every check passes", first.getString("name"));
        Card card = cardOf(first.getString("kind"), first.getJSONObject("fields"));
        assertEquals(List.of(Verdict.VALID, Verdict.EXPIRED, Verdict.NOT_YET_VALID),
                List.of(card.verdict(TODAY), card.verdict(LocalDate.of(2040, 1, 1)),
                        card.verdict(LocalDate.of(2010, 1, 1))));
    }

    // A check as all it tells: key, outcome, code, params and reason.
    private static List<String> told(Map<String, Check> checks) {
        return checks.values().stream().map(check -> check + " " + check.code() + " " + check.params())
                .collect(Collectors.toList());
    }

    @Test
    void oneCardAskedOnDayAfterDayAnswersAsAFreshCard() throws Exception {
        JSONObject first = table("card_checks.json").getJSONArray("cases").getJSONObject(0);
        Card card = cardOf(first.getString("kind"), first.getJSONObject("fields"));
        LocalDate later = LocalDate.of(2040, 1, 1);
        for (LocalDate day : List.of(TODAY, later, TODAY, TODAY, later)) {
            Card fresh = cardOf(first.getString("kind"), first.getJSONObject("fields"));
            assertEquals(told(fresh.checks(day)), told(card.checks(day)), day.toString());
        }
        assertNotEquals(told(card.checks(TODAY)), told(card.checks(later)));
        assertThrows(UnsupportedOperationException.class, () -> card.checks(TODAY).clear());
    }
}
