package org.velkdecompose;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.sun.jna.Native;
import java.util.Map;
import java.util.stream.Collectors;
import java.util.stream.IntStream;
import java.nio.charset.StandardCharsets;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * A status's meaning is the card core's (velk_card_status_text), and reads as the tools print it:
 * velk-read, made to fail at opening the port with each status in turn, prints the same meaning.
 */
class StatusTextTest {
    private static final VelkCardNative CORE =
            Native.load(TestBuild.BIN.resolve("libVelkCard.so.1").toString(), VelkCardNative.class);

    static IntStream statuses() {
        // Failures of each part that defines them: the simulated reader's, VelkDecompose's, the
        // card core's; and values nobody defines. Success is no failure: its text is the
        // status_text of velk-read --json, compared with the sample cards.
        return IntStream.of(1, 2, 3, 4, 5, 6, 65, Status.NO_CARD, Status.NO_CARD_TO_SELECT, 4099,
                Status.CARD_FOUND, Status.ARGUMENT, Status.GENDER, Status.NATION, Status.PREVIOUS_NUMBER,
                Status.DECODER_MISSING, Status.DECODER_FAILED,
                180, 181, 182, 183, 184, 185, 186, 187,
                0, 7, 77, 130, 999, -1);
    }

    @ParameterizedTest(name = "status {0}")
    @MethodSource("statuses")
    void meaningIsTheCoresAsVelkReadPrintsIt(int status) throws Exception {
        TestBuild.velk();
        assertEquals(CORE.velk_card_status_text(status), Status.meaning(status));
        TestBuild.Run run = TestBuild.tool("velk-read", Map.of(
                "LD_PRELOAD", TestBuild.BUILD.resolve("tests/tools/libreader_spy.so").toString(),
                "VELK_SPY_FORCE", "open=" + status));
        String expected = "velk-read: " + VelkException.openingPort(Moxsim.PORT, status).getMessage();
        assertEquals(3, run.exit, run.err);
        assertEquals(expected, run.err.strip());
    }

    /**
     * An exception the application makes before any library is loaded names only its status;
     * Status.meaning loads the library. In a JVM of its own, where no test has loaded one.
     */
    @Test
    void beforeAnyLibraryAnExceptionNamesOnlyItsStatus() throws Exception {
        ProcessBuilder builder = new ProcessBuilder(ProcessHandle.current().info().command().orElseThrow(),
                "-cp", System.getProperty("java.class.path"), BeforeAnyLibrary.class.getName());
        builder.environment().put(VelkDecompose.LIBRARY_VARIABLE, TestBuild.LIBRARY.toString());
        builder.redirectErrorStream(true);
        Process process = builder.start();
        String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, process.waitFor(), output);
        assertEquals(List.of("reading the card failed: status 165", "status 165",
                "photo decoder library or its unpack not found"), output.lines().collect(Collectors.toList()));
    }

    /** What {@link #beforeAnyLibraryAnExceptionNamesOnlyItsStatus} runs. */
    static final class BeforeAnyLibrary {
        public static void main(String[] arguments) {
            VelkException made = new VelkException(Step.READ_CARD, Status.DECODER_MISSING);
            System.out.println(made.getMessage());
            System.out.println(made.meaning());
            System.out.println(Status.meaning(Status.DECODER_MISSING));
        }
    }
}
