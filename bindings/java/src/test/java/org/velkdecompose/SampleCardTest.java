package org.velkdecompose;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import java.time.LocalDate;
import java.util.Map;
import java.util.Optional;
import java.util.stream.Stream;
import org.json.JSONObject;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The four sample cards read through the simulated reader, against what velk-read makes of them. */
class SampleCardTest {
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
                        "931840198507120010", Optional.empty(), null, "2023-06-15", "2033-06-15"));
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
        String printed = TestBuild.toolOutput("velk-read",
                Map.of("MOXSIM_CARD", TestBuild.sample(sample).toString()), "--json", "--photo", photo.toString());
        JSONObject expected = new JSONObject(printed);

        assertEquals(kind, card.kind());
        assertEquals(expected.getJSONObject("fields").toMap(), card.fields());
        assertTrue(new JSONObject(card.toJson()).similar(expected),
                () -> "binding:\n" + card.toJson() + "velk-read:\n" + printed);
        assertArrayEquals(Files.readAllBytes(photo), card.photoBmp());
        assertEquals(0, card.fingerprint().length);

        assertEquals(name, card.name());
        assertEquals(number, card.number());
        assertEquals(expected.getJSONObject("fields").getString("gender"), card.gender());
        assertEquals(ethnicGroup, card.ethnicGroup());
        assertEquals(Optional.ofNullable(birth).map(LocalDate::parse), card.birthDate());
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
        assertEquals(read.toJson(), decoded.toJson());
        assertEquals(0, decoded.photoBmp().length);
    }
}
