package org.velkdecompose;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.LocalDate;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import org.json.JSONObject;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/** Decoding text blocks: argument checks, the text as the tools show it, dates. */
class DecodeTest {
    private static final LocalDate TODAY = LocalDate.of(2026, 12, 23);

    @TempDir
    Path temp;

    @ParameterizedTest(name = "{0} bytes")
    @ValueSource(ints = {0, 255, 257, 1072})
    void aBlockOfTheWrongLengthIsAnArgumentError(int length) {
        IllegalArgumentException error = assertThrows(IllegalArgumentException.class,
                () -> TestBuild.velk().decode(new byte[length]));
        assertEquals("a text block is 256 bytes, not " + length, error.getMessage());
    }

    @Test
    void theFastCallAndTheInterfaceCallDecodeAlike() {
        byte[] text = TestBuild.textBlockOf(TestBuild.sample("permanent-residence-v2"));
        byte[] fast = new byte[RecordLayout.RECORD_SIZE];
        byte[] plain = new byte[RecordLayout.RECORD_SIZE];
        assertEquals(Status.OK, TestBuild.velk().decoder().decode(text, fast));
        assertEquals(Status.OK, TestBuild.velk().nativeLibrary().cardInfoDecode(text, plain));
        assertArrayEquals(plain, fast);
        text[30] = '7';
        assertEquals(Status.GENDER, TestBuild.velk().decoder().decode(text, fast));
    }

    @Test
    void noBlockIsANullPointer() {
        assertThrows(NullPointerException.class, () -> TestBuild.velk().decode(null));
    }

    /** A card file's text block, decoded by the binding and by velk-decode. */
    private Card decodedBoth(String cardFile, StringBuilder printed) throws Exception {
        Path card = temp.resolve("edge.card");
        Files.writeString(card, cardFile, StandardCharsets.UTF_8);
        byte[] text = TestBuild.textBlockOf(card);
        Path block = temp.resolve("edge.text");
        Files.write(block, text);
        printed.append(TestBuild.toolOutput("velk-decode", Map.of(), "--json", "--today", TODAY.toString(),
                block.toString()));
        return TestBuild.velk().decode(text);
    }

    @Test
    void textEndsAtTheFirstZeroCharacterAndLosesItsTrailingSpaces() throws Exception {
        StringBuilder printed = new StringBuilder();
        // "  A B  " then a zero character, then more text that nobody shows.
        Card card = decodedBoth("kind = resident-id\ngender = 1\nnation = 01\nname = \"  A B\"\n"
                + "raw.14 = U+0000 U+0058\naddress = 路\nraw.54 = U+D800\n", printed);
        assertEquals("  A B", card.field("name"));
        assertEquals("路\uFFFD", card.field("address"));
        assertTrue(new JSONObject(card.toJson(TODAY)).similar(new JSONObject(printed.toString())),
                card.toJson(TODAY) + printed);
    }

    @Test
    void controlCharactersInTheJsonAsTheToolsEscapeThem() throws Exception {
        StringBuilder printed = new StringBuilder();
        Card card = decodedBoth("kind = resident-id\ngender = 1\nnation = 01\n"
                + "raw.0 = U+0022 U+005C U+0009 U+000A U+001F U+0041\n", printed);
        assertEquals("\"\\\t\n\u001fA", card.field("name"));
        assertTrue(new JSONObject(card.toJson(TODAY)).similar(new JSONObject(printed.toString())),
                card.toJson(TODAY) + printed);
    }

    @Test
    void aLongTermCardHasNoEndDate() throws Exception {
        StringBuilder printed = new StringBuilder();
        Card card = decodedBoth("kind = resident-id\ngender = 2\nnation = 29\nbirth_date = 19600229\n"
                + "valid_from = 20200101\nvalid_until = 长期\n", printed);
        assertTrue(new JSONObject(card.toJson(TODAY)).similar(new JSONObject(printed.toString())),
                card.toJson(TODAY) + printed);
        assertTrue(card.isLongTerm());
        assertEquals(Optional.empty(), card.validUntil());
        assertEquals(Optional.of(LocalDate.of(2020, 1, 1)), card.validFrom());
        assertEquals(Optional.of(LocalDate.of(1960, 2, 29)), card.birthDate());
        assertEquals(Optional.of("柯尔克孜"), card.ethnicGroup());
    }

    @ParameterizedTest(name = "''{0}''")
    @CsvSource(value = {"20230229", "2023-2-1", "20231301", "2023120", "abcdefgh", "''", "长期"}, emptyValue = "")
    void textThatIsNoCalendarDateIsNoDate(String text) {
        Card card = TestBuild.velk().cardOf(CardKind.RESIDENT_ID, Map.of("valid_from", text, "birth_date", text));
        assertEquals(List.of(Optional.empty(), Optional.empty()), List.of(card.validFrom(), card.birthDate()));
    }

    @Test
    void theDatesOfTheSecondPermanentResidenceLayoutShareOneBlock() throws Exception {
        StringBuilder printed = new StringBuilder();
        Card card = decodedBoth("kind = permanent-residence-v2\ngender = 1\ncard_number = 931840198507120010\n"
                + "code = USA\nlink = 001\nblock2 = 2024022920340228\n", printed);
        assertTrue(new JSONObject(card.toJson(TODAY)).similar(new JSONObject(printed.toString())),
                card.toJson(TODAY) + printed);
        assertEquals(Optional.of(LocalDate.of(1985, 7, 12)), card.birthDate());
        assertEquals(Optional.of(LocalDate.of(2024, 2, 29)), card.validFrom());
        assertEquals(Optional.of(LocalDate.of(2034, 2, 28)), card.validUntil());
        assertFalse(card.isLongTerm());
        assertEquals("USA310085071216", card.field("previous_number"));
    }

    @Test
    void aFieldOfAnotherKindIsAnArgumentError() throws Exception {
        Card card = TestBuild.velk().decode(TestBuild.textBlockOf(TestBuild.sample("residence-permit")));
        assertThrows(IllegalArgumentException.class, () -> card.field("nation"));
        assertEquals(Optional.empty(), card.ethnicGroup());
        assertThrows(UnsupportedOperationException.class, () -> card.fields().put("name", "x"));
    }
}
