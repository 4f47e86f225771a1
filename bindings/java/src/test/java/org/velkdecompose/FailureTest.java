package org.velkdecompose;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.function.Consumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Every failing step comes out as a VelkException with its status, meaning and step. */
class FailureTest {
    @TempDir
    Path temp;

    static Stream<Arguments> readerFailures() {
        Consumer<CardReader> find = CardReader::findCard;
        Consumer<CardReader> read = reader -> {
            reader.findCard();
            reader.read();
        };
        Consumer<CardReader> readWithFingerprint = reader -> {
            reader.findCard();
            reader.read(ReadMode.WITH_FINGERPRINT);
        };
        return Stream.of(
                Arguments.of("search", Moxsim.START_FIND_ID_CARD, 2, Step.FIND_CARD, find),
                Arguments.of("selection", Moxsim.SELECT_ID_CARD, 2, Step.FIND_CARD, find),
                Arguments.of("read", Moxsim.READ_BASE_MSG, 65, Step.READ_CARD, read),
                Arguments.of("read with fingerprint", Moxsim.READ_BASE_FP_MSG, 5, Step.READ_CARD, readWithFingerprint),
                Arguments.of("baud rate query", Moxsim.GET_COM_BAUD, 2, Step.GET_BAUD_RATE,
                        (Consumer<CardReader>) CardReader::baudRate),
                Arguments.of("baud rate change", Moxsim.SET_COM_BAUD, 4, Step.SET_BAUD_RATE,
                        (Consumer<CardReader>) reader -> reader.setBaudRate(9600)),
                Arguments.of("security module reset", Moxsim.RESET_SAM, 77, Step.RESET_SAM,
                        (Consumer<CardReader>) CardReader::resetSam),
                Arguments.of("security module state", Moxsim.GET_SAM_STATUS, 3, Step.SAM_STATUS,
                        (Consumer<CardReader>) CardReader::checkSam),
                Arguments.of("security module identity", Moxsim.GET_SAM_ID_TO_STR, 2, Step.SAM_ID,
                        (Consumer<CardReader>) CardReader::samId),
                Arguments.of("closing", Moxsim.CLOSE_PORT, 2, Step.CLOSE_PORT,
                        (Consumer<CardReader>) CardReader::close));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("readerFailures")
    void readerStatusesBecomeExceptionsWithTheirStep(String what, int function, int status, Step step,
            Consumer<CardReader> action) {
        Moxsim moxsim = TestBuild.freshReader();
        moxsim.moxsim_force_status(function, status);
        VelkException thrown = assertThrows(VelkException.class, () -> {
            try (CardReader reader = TestBuild.velk().openReader(Moxsim.PORT)) {
                action.accept(reader);
            }
        });
        assertFailure(thrown, step, status);
    }

    @Test
    void aPortThatCannotBeOpenedIsNotClosed() {
        Moxsim moxsim = TestBuild.freshReader();
        VelkException thrown = assertThrows(VelkException.class, () -> TestBuild.velk().openReader(99));
        assertEquals(Step.OPEN_PORT, thrown.step());
        assertEquals("opening port 99 failed: status 1 (port number not served by the reader)", thrown.getMessage());
        assertEquals(0, moxsim.moxsim_call_count(Moxsim.CLOSE_PORT));
    }

    static Stream<Arguments> undecodableCards() {
        return Stream.of(
                Arguments.of("gender code 7", "kind = resident-id\nname = 王芳\ngender = 7\nnation = 01\n", Status.GENDER),
                Arguments.of("nation code 57", "kind = resident-id\nname = 王芳\ngender = 1\nnation = 57\n", Status.NATION),
                Arguments.of("lower-case code", "kind = permanent-residence-v2\nname = 约翰逊\ngender = 1\n"
                        + "card_number = 931840198507120010\ncode = usa\nlink = 001\n", Status.PREVIOUS_NUMBER));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("undecodableCards")
    void decodingFailuresOfARead(String what, String cardFile, int status) throws Exception {
        Moxsim moxsim = TestBuild.freshReader();
        assertEquals(Status.OK, moxsim.moxsim_load_card_file(write(cardFile).toString()));
        try (CardReader reader = TestBuild.velk().openReader(Moxsim.PORT)) {
            assertTrue(reader.findCard());
            assertFailure(assertThrows(VelkException.class, reader::read), Step.READ_CARD, status);
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("undecodableCards")
    void decodingFailuresOfATextBlock(String what, String cardFile, int status) throws Exception {
        byte[] text = TestBuild.textBlockOf(write(cardFile));
        assertFailure(assertThrows(VelkException.class, () -> TestBuild.velk().decode(text)), Step.DECODE, status);
    }

    @Test
    void aPhotoTheDecoderRefusesFailsTheRead() {
        Moxsim moxsim = TestBuild.freshReader();
        byte[] text = TestBuild.textBlockOf(TestBuild.sample("resident-id"));
        moxsim.moxsim_set_card(text, null, null, 0);
        try (CardReader reader = TestBuild.velk().openReader(Moxsim.PORT)) {
            assertTrue(reader.findCard());
            assertFailure(assertThrows(VelkException.class, reader::read), Step.READ_CARD, Status.DECODER_FAILED);
        }
    }

    @Test
    void aMissingPhotoDecoderFailsTheRead() throws Exception {
        // A copy of the library and its card core with the simulated reader but no photo
        // decoder beside them.
        Files.copy(TestBuild.LIBRARY, temp.resolve("libVelkDecompose.so.1"));
        Files.copy(TestBuild.BIN.resolve("libVelkCard.so.1"), temp.resolve("libVelkCard.so.1"));
        Files.copy(TestBuild.BIN.resolve("libmoxapi.so"), temp.resolve("libmoxapi.so"));
        VelkDecompose velk = VelkDecompose.load(temp.resolve("libVelkDecompose.so.1"));
        Moxsim.load(temp.resolve("libmoxapi.so")).moxsim_reset();
        try (CardReader reader = velk.openReader(Moxsim.PORT)) {
            assertTrue(reader.findCard());
            VelkException thrown = assertThrows(VelkException.class, reader::read);
            assertFailure(thrown, Step.READ_CARD, Status.DECODER_MISSING);
            assertEquals("reading the card failed: status 165 (photo decoder library or its unpack not found)",
                    thrown.getMessage());
        }
    }

    private Path write(String cardFile) throws Exception {
        Path path = Files.createTempFile(temp, "card", ".card");
        Files.writeString(path, cardFile, StandardCharsets.UTF_8);
        return path;
    }

    private static void assertFailure(VelkException thrown, Step step, int status) {
        assertEquals(step, thrown.step());
        assertEquals(status, thrown.status());
        assertEquals(Status.meaning(status), thrown.meaning());
        // A port that cannot be opened is named, as the tools name it.
        String doing = step == Step.OPEN_PORT ? "opening port " + Moxsim.PORT : step.description();
        assertEquals(doing + " failed: status " + status + " (" + Status.meaning(status) + ")", thrown.getMessage());
    }
}
