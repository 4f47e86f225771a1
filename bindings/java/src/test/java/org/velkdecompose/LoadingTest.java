package org.velkdecompose;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import org.json.JSONArray;
import org.json.JSONObject;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** The library is found by path, by the environment variable or by name, and a miss says what was tried. */
class LoadingTest {
    @TempDir
    Path empty;

    @Test
    void aMissingFileIsOneErrorNamingIt() {
        Path missing = empty.resolve("libVelkDecompose.so.1");
        UnsatisfiedLinkError error = assertThrows(UnsatisfiedLinkError.class, () -> VelkDecompose.load(missing));
        assertTrue(error.getMessage().startsWith("cannot load the VelkDecompose library; tried " + missing),
                error.getMessage());
        // The loader's reason, not JNA's heading with nothing after it.
        assertTrue(error.getMessage().contains(missing + " (" + missing + ": cannot open shared object file"),
                error.getMessage());
    }

    @Test
    void theLoadersReasonIsTakenFromJnasMessage() {
        assertEquals("libX.so.1: file too short", VelkDecompose.loaderReason(
                "Unable to load library 'libX.so.1':\nlibX.so.1: file too short\nlibX.so.1: file too short\n"
                        + "Native library (linux-x86-64/libX.so.1) not found in resource path (jna.jar)"));
        assertEquals("some other failure", VelkDecompose.loaderReason("some other failure"));
        assertEquals("not found", VelkDecompose.loaderReason(null));
    }

    @Test
    void aMissingFileNamedByTheVariableNamesTheVariable() {
        String missing = empty.resolve("VelkDecompose.dll").toString();
        UnsatisfiedLinkError error = assertThrows(UnsatisfiedLinkError.class, () -> VelkDecompose.loadNamed(missing));
        assertTrue(error.getMessage().contains("tried VELK_LIBRARY=" + missing + " ("), error.getMessage());
    }

    @Test
    void aNameNotOnTheSearchPathNamesEveryNameTried() {
        UnsatisfiedLinkError error = assertThrows(UnsatisfiedLinkError.class,
                () -> VelkDecompose.loadFrom(List.of("VelkDecomposeNowhere", "libVelkDecomposeNowhere.so.1"), ""));
        assertTrue(error.getMessage().contains("tried VelkDecomposeNowhere ("), error.getMessage());
        assertTrue(error.getMessage().contains(", libVelkDecomposeNowhere.so.1 ("), error.getMessage());
        assertTrue(error.getMessage().endsWith("). Point at the library with VELK_LIBRARY=/path/to/libVelkDecompose.so.1"
                + " (a source build has it in build/release/bin/)"
                + " or VelkDecompose.load(Path.of(\"/path/to/libVelkDecompose.so.1\"))"), error.getMessage());
    }

    @Test
    void theCardCoreComesFromBesideTheLibrary() throws Exception {
        Path alone = Files.createDirectories(empty.resolve("alone"));
        Files.copy(TestBuild.LIBRARY, alone.resolve("libVelkDecompose.so.1"));
        Files.copy(TestBuild.BIN.resolve("libmoxapi.so"), alone.resolve("libmoxapi.so"));
        UnsatisfiedLinkError error = assertThrows(UnsatisfiedLinkError.class,
                () -> VelkDecompose.load(alone.resolve("libVelkDecompose.so.1")));
        assertTrue(error.getMessage().contains("cannot load the card core VelkCard for " + alone.resolve("libVelkDecompose.so.1")
                + "; tried " + alone.resolve("libVelkCard.so") + " ("), error.getMessage());
    }

    @Test
    void aCarriedLibraryIsTakenFromTheClassPathWithTheStandInsBesideIt() throws Exception {
        Path jar = empty.resolve("jar");
        Path platform = Files.createDirectories(jar.resolve(VelkDecompose.carriedResource("X")).getParent());
        Files.copy(TestBuild.LIBRARY, jar.resolve(VelkDecompose.carriedResource("VelkDecompose")));
        Files.copy(TestBuild.BIN.resolve("libVelkCard.so.1"), jar.resolve(VelkDecompose.carriedResource("VelkCard")));
        for (String name : List.of("moxapi", "DLL_File")) {
            Files.copy(TestBuild.BIN.resolve(System.mapLibraryName(name)), platform.resolve(System.mapLibraryName(name)));
        }
        try (URLClassLoader loader = new URLClassLoader(new URL[] {jar.toUri().toURL()}, null)) {
            Path extracted = VelkDecompose.extractCarried(loader);
            assertEquals(System.mapLibraryName("VelkDecompose"), extracted.getFileName().toString());
            for (String name : List.of("moxapi", "DLL_File")) {
                assertTrue(Files.isRegularFile(extracted.resolveSibling(System.mapLibraryName(name))), name);
            }
            VelkDecompose velk = VelkDecompose.load(extracted);
            assertEquals(extracted.resolveSibling(System.mapLibraryName("VelkCard")).toString(), velk.cardCoreSource());
            Card card = velk.decode(TestBuild.textBlockOf(TestBuild.sample("resident-id")));
            assertEquals(CardKind.RESIDENT_ID, card.kind());
            assertEquals("Identity number", card.label("id_number", Language.ENGLISH), "the core beside it answers");
        }
        try (URLClassLoader without = new URLClassLoader(new URL[] {empty.toUri().toURL()}, null)) {
            assertNull(VelkDecompose.extractCarried(without));
        }
    }

    @Test
    void theVariableNamesTheFileToLoad() {
        VelkDecompose velk = VelkDecompose.loadNamed(TestBuild.LIBRARY.toString());
        assertEquals(TestBuild.LIBRARY.toString(), velk.source());
    }

    @Test
    void byNameThroughTheSearchPath() {
        String before = System.getProperty("jna.library.path");
        System.setProperty("jna.library.path", TestBuild.BIN.toString());
        try {
            VelkDecompose velk = VelkDecompose.loadNamed(null);
            assertEquals("VelkDecompose", velk.source());
            assertEquals(Status.OK, velk.nativeLibrary().VELK_OpenPort(Moxsim.PORT, 0));
            assertEquals(Status.OK, velk.nativeLibrary().VELK_ClosePort(Moxsim.PORT, 0));
            // The runtime name, for installations without the libVelkDecompose.so link, is one
            // that JNA loads as it stands.
            assertEquals(List.of("VelkDecompose", "libVelkDecompose.so.1"), VelkDecompose.searchNames());
            VelkDecompose runtime = VelkDecompose.loadFrom(List.of("libVelkDecompose.so.1"), "");
            assertEquals(Status.OK, runtime.nativeLibrary().VELK_OpenPort(Moxsim.PORT, 0));
            assertEquals(Status.OK, runtime.nativeLibrary().VELK_ClosePort(Moxsim.PORT, 0));
        } finally {
            if (before == null) {
                System.clearProperty("jna.library.path");
            } else {
                System.setProperty("jna.library.path", before);
            }
        }
    }

    /**
     * What every binding says for each way loading fails (tests/data/library_loading.json), each
     * case in a JVM of its own: this one has loaded the reader library already, which the system's
     * loader would hand the library found alone.
     */
    @Test
    void aLoadThatFailsNamesItsFix() throws Exception {
        JSONObject table = new JSONObject(Files.readString(TestBuild.CARD_CHECKS.resolveSibling("library_loading.json")));
        Map<String, String> words = Map.of("library", TestBuild.LIBRARY.getFileName().toString(),
                "reader", table.getJSONObject("reader").getString("linux"),
                "stand_ins", table.getJSONObject("stand_ins").getString("java"));
        JSONArray cases = table.getJSONArray("cases");
        for (int i = 0; i < cases.length(); i++) {
            JSONObject testCase = cases.getJSONObject(i);
            Path folder = Files.createTempDirectory(empty, "case");
            Path named = folder.resolve(TestBuild.LIBRARY.getFileName());
            if (testCase.getString("setup").equals("library_alone")) {
                Files.copy(TestBuild.LIBRARY, named);
            }
            String said = loadInAnotherJvm(named);
            String name = testCase.getString("name");
            for (Object text : testCase.getJSONArray("says")) {
                assertTrue(said.contains(filled((String) text, words)), name + ": " + said);
            }
            for (Object text : testCase.getJSONArray("says_not")) {
                assertTrue(!said.contains(filled((String) text, words)), name + ": " + said);
            }
        }
    }

    private static String filled(String text, Map<String, String> words) {
        for (Map.Entry<String, String> word : words.entrySet()) {
            text = text.replace("{" + word.getKey() + "}", word.getValue());
        }
        return text;
    }

    /** The message of VelkDecompose.loadNamed(path) in a fresh JVM without the build's library path. */
    private static String loadInAnotherJvm(Path library) throws IOException, InterruptedException {
        String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        ProcessBuilder builder = new ProcessBuilder(java, "-cp", System.getProperty("java.class.path"),
                LoadFailure.class.getName(), library.toString());
        builder.environment().remove("LD_LIBRARY_PATH");
        builder.redirectErrorStream(true);
        Process process = builder.start();
        String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(process.waitFor(60, TimeUnit.SECONDS), "the JVM did not end");
        return out;
    }

    /** Loads the file its argument names and prints the error, for {@link #aLoadThatFailsNamesItsFix}. */
    static final class LoadFailure {
        public static void main(String[] arguments) {
            try {
                VelkDecompose.loadNamed(arguments[0]);
                System.out.println("loaded");
            } catch (UnsatisfiedLinkError error) {
                System.out.println(error.getMessage());
            }
        }
    }
}
