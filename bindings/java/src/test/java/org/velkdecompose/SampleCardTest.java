package org.velkdecompose;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.time.LocalDate;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.OptionalLong;
import java.util.stream.Stream;
import org.json.JSONObject;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The four sample cards read through the simulated reader, against what velk-read makes of them. */
class SampleCardTest {
    private static final LocalDate TODAY = LocalDate.of(2026, 12, 23);

    @TempDir
    Path temp;

    static Stream<Arguments> samples() {
        return Stream.of(
                Arguments.of("resident-id", CardKind.RESIDENT_ID, "王芳", "310115198506142022",
                        Optional.of("汉"), "1985-06-14", "2018-08-15", "2038-08-15"),
                Arguments.of("residence-permit", CardKind.RESIDENCE_PERMIT, "陈家明", "810000199204180018",
                        Optional.empty(), "1992-04-18", "2022-03-01", "2027-03-01"),
                Arguments.of("permanent-residence", CardKind.PERMANENT_RESIDENCE, "穆乐安", "DEU110086052217",
                        Optional.empty(), "1986-05-22", "2016-03-01", "2026-03-01"),
                Arguments.of("permanent-residence-v2", CardKind.PERMANENT_RESIDENCE_V2, "约翰逊",
                        "931840198507120010", Optional.empty(), "1985-07-12", "2023-06-15", "2033-06-15"));
    }

    private Card readSample(String sample, ReadMode mode) {
        Moxsim moxsim = TestBuild.freshReader();
        assertEquals(Status.OK, moxsim.moxsim_load_card_file(TestBuild.sample(sample).toString()));
        try (CardReader reader = TestBuild.velk().openReader(Moxsim.PORT)) {
            assertTrue(reader.findCard());
            return reader.read(mode);
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("samples")
    void readsEveryFieldAsVelkReadPrintsIt(String sample, CardKind kind, String name, String number,
            Optional<String> ethnicGroup, String birth, String from, String until) throws Exception {
        Card card = readSample(sample, ReadMode.TEXT_AND_PHOTO);
        Path photo = temp.resolve("photo.bmp");
        // Before, on the first day of, inside, on the last day of and after the card's validity.
        LocalDate first = LocalDate.parse(from);
        LocalDate last = LocalDate.parse(until);
        for (LocalDate today : List.of(first.minusDays(1), first, first.plusYears(1), last, last.plusDays(1))) {
            String printed = TestBuild.toolOutput("velk-read", Map.of("MOXSIM_CARD", TestBuild.sample(sample).toString()),
                    "--json", "--today", today.toString(), "--photo", photo.toString());
            JSONObject expected = new JSONObject(printed);
            assertEquals(expected.getJSONObject("fields").toMap(), card.fields());
            assertTrue(new JSONObject(card.toJson(today)).similar(expected),
                    () -> "binding:\n" + card.toJson(today) + "velk-read:\n" + printed);
            TestBuild.saveJson(sample + "-" + today, card.toJson(today));
        }
        assertEquals(Validity.State.NOT_YET_VALID, card.validity(first.minusDays(1)).state());
        assertEquals(OptionalLong.of(0), card.validity(last).days());
        assertEquals(Validity.State.EXPIRED, card.validity(last.plusDays(1)).state());

        assertEquals(kind, card.kind());
        assertArrayEquals(Files.readAllBytes(photo), card.photoBmp());
        assertEquals(0, card.fingerprint().length);

        assertEquals(name, card.name());
        assertEquals(number, card.number());
        assertEquals(ethnicGroup, card.ethnicGroup());
        assertEquals(Optional.of(LocalDate.parse(birth)), card.birthDate());
        assertEquals(Optional.of(LocalDate.parse(from)), card.validFrom());
        assertEquals(Optional.of(LocalDate.parse(until)), card.validUntil());
        assertFalse(card.isLongTerm());
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("samples")
    void readsTheFingerprintDataAsVelkReadWritesIt(String sample) throws Exception {
        Card card = readSample(sample, ReadMode.WITH_FINGERPRINT);
        Path fingerprint = temp.resolve("fingerprint.bin");
        Path photo = temp.resolve("photo.bmp");
        TestBuild.toolOutput("velk-read", Map.of("MOXSIM_CARD", TestBuild.sample(sample).toString()),
                "--mode", "1", "--fingerprint", fingerprint.toString(), "--photo", photo.toString());

        assertArrayEquals(Files.readAllBytes(fingerprint), card.fingerprint());
        assertTrue(card.fingerprint().length > 0);
        assertArrayEquals(Files.readAllBytes(photo), card.photoBmp());
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("samples")
    void decodesTheTextBlockAsTheReadDoes(String sample) throws Exception {
        Card read = readSample(sample, ReadMode.TEXT_AND_PHOTO);
        byte[] text = TestBuild.textBlockOf(TestBuild.sample(sample));
        Card decoded = TestBuild.velk().decode(text);

        assertArrayEquals(read.record(), decoded.record());
        assertEquals(read.toJson(TODAY), decoded.toJson(TODAY));
        assertEquals(0, decoded.photoBmp().length);
    }
}
