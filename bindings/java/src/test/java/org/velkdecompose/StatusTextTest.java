package org.velkdecompose;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.Map;
import java.util.stream.IntStream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The binding's status texts are the tools' texts: velk-read, made to fail at opening the port with
 * each status in turn, prints the meaning it has for it.
 */
class StatusTextTest {
    static IntStream statuses() {
        // Every failure the binding has a text for, and one it has none for. Success is no
        // failure: its text is the status_text of velk-read --json, compared with the sample cards.
        return IntStream.concat(IntStream.of(Status.known()).filter(status -> status != Status.OK), IntStream.of(77));
    }

    @ParameterizedTest(name = "status {0}")
    @MethodSource("statuses")
    void meaningAsVelkReadPrintsIt(int status) throws Exception {
        TestBuild.Run run = TestBuild.tool("velk-read", Map.of(
                "LD_PRELOAD", TestBuild.BUILD.resolve("tests/tools/libreader_spy.so").toString(),
                "VELK_SPY_FORCE", "open=" + status));
        String prefix = "velk-read: opening port 1001 failed: status " + status + " (";
        String line = run.err.strip();
        assertEquals(3, run.exit, run.err);
        assertEquals(true, line.startsWith(prefix) && line.endsWith(")"), line);
        assertEquals(line.substring(prefix.length(), line.length() - 1), Status.meaning(status));
    }
}
