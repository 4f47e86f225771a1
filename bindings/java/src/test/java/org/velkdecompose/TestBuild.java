package org.velkdecompose;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;

/**
 * What the tests run against: the release build of the library with the simulated reader and the
 * stand-in photo decoder beside it, the tools, the sample cards and the generated field table.
 * One library and one simulated reader per test process.
 */
final class TestBuild {
    static final Path BUILD = Path.of(required("VELK_BUILD_DIR"));
    static final Path BIN = BUILD.resolve("bin");
    static final Path LIBRARY = BIN.resolve("libVelkDecompose.so.1");
    static final Path SAMPLES = Path.of(required("VELK_SAMPLES"));
    static final Path CARD_FIELDS = Path.of(required("VELK_CARD_FIELDS"));
    static final Path CARD_CHECKS = Path.of(required("VELK_CARD_CHECKS"));

    private static VelkDecompose velk;
    private static Moxsim moxsim;

    private TestBuild() {}

    private static String required(String variable) {
        String value = System.getenv(variable);
        if (value == null || value.isEmpty()) {
            throw new IllegalStateException(variable + " is not set: run the tests through run-tests.sh");
        }
        return value;
    }

    static synchronized VelkDecompose velk() {
        if (velk == null) {
            velk = VelkDecompose.load(LIBRARY);
        }
        return velk;
    }

    /** The simulated reader that the library uses, back in the state of a fresh load. */
    static synchronized Moxsim freshReader() {
        velk();
        if (moxsim == null) {
            moxsim = Moxsim.load(BIN.resolve("libmoxapi.so"));
        }
        moxsim.moxsim_reset();
        return moxsim;
    }

    /** The text block the simulated reader serves for a card file. */
    static byte[] textBlockOf(Path cardFile) {
        Moxsim moxsim = freshReader();
        assertEquals(Status.OK, moxsim.moxsim_load_card_file(cardFile.toString()), cardFile.toString());
        return moxsim.servedCard()[0];
    }

    static Path sample(String name) {
        return SAMPLES.resolve(name + ".card");
    }

    /** The result of running a tool of the build. */
    static final class Run {
        final int exit;
        final String out;
        final String err;

        Run(int exit, String out, String err) {
            this.exit = exit;
            this.out = out;
            this.err = err;
        }
    }

    /** Runs {@code tool} from the build's bin folder with extra environment and arguments. */
    static Run tool(String tool, Map<String, String> environment, String... arguments)
            throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        command.add(BIN.resolve(tool).toString());
        command.addAll(List.of(arguments));
        ProcessBuilder builder = new ProcessBuilder(command);
        builder.environment().remove("MOXSIM_CARD");
        builder.environment().putAll(environment);
        Path out = Files.createTempFile("velk-tool", ".out");
        Path err = Files.createTempFile("velk-tool", ".err");
        try {
            Process process = builder.redirectOutput(out.toFile()).redirectError(err.toFile()).start();
            if (!process.waitFor(60, TimeUnit.SECONDS)) {
                process.destroyForcibly();
                throw new IllegalStateException(tool + " did not finish");
            }
            return new Run(process.exitValue(), Files.readString(out, StandardCharsets.UTF_8),
                    Files.readString(err, StandardCharsets.UTF_8));
        } finally {
            Files.deleteIfExists(out);
            Files.deleteIfExists(err);
        }
    }

    /** Runs {@code tool} and expects it to succeed. */
    static String toolOutput(String tool, Map<String, String> environment, String... arguments)
            throws IOException, InterruptedException {
        Run run = tool(tool, environment, arguments);
        assertEquals(0, run.exit, tool + " failed: " + run.err);
        return run.out;
    }

    /**
     * Keeps a card's JSON in the folder VELK_JSON_OUT names, if it names one, for run-tests.sh to
     * hold against the card schema.
     */
    static void saveJson(String name, String json) {
        String folder = System.getenv("VELK_JSON_OUT");
        if (folder == null || folder.isEmpty()) {
            return;
        }
        try {
            java.nio.file.Files.createDirectories(Path.of(folder));
            java.nio.file.Files.writeString(Path.of(folder, "java-" + name + ".json"), json);
        } catch (java.io.IOException e) {
            throw new java.io.UncheckedIOException(e);
        }
    }
}
