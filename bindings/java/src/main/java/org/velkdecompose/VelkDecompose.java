package org.velkdecompose;

import com.sun.jna.Native;
import com.sun.jna.NativeLibrary;
import com.sun.jna.Platform;
import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;

/**
 * The VelkDecompose library, loaded: decodes text blocks and opens card readers.
 *
 * <p>{@link #load()} finds the library once per process and hands out the same instance after
 * that; {@link #load(Path)} loads the file an application names. Instances are safe to use from
 * several threads at once.
 *
 * <pre>{@code
 * VelkDecompose velk = VelkDecompose.load();
 * try (CardReader reader = velk.openReader(1001)) {
 *     if (reader.findCard()) {
 *         Card card = reader.read();
 *         System.out.println(card.name() + " " + card.number());
 *     }
 * }
 * }</pre>
 */
public final class VelkDecompose {
    /** The environment variable that names the library file to load. */
    public static final String LIBRARY_VARIABLE = "VELK_LIBRARY";

    private static final String LIBRARY_NAME = "VelkDecompose";
    private static final String LINUX_RUNTIME_NAME = "libVelkDecompose.so.1";

    /** The simulated reader and stand-in photo decoder, from the stand-ins jar when it is on the class path. */
    private static final List<String> STAND_IN_NAMES = List.of("moxapi", "DLL_File");

    private static VelkDecompose shared;

    /** The decoder's one call: a text block into a record, returning the status. */
    interface Decoder {
        int decode(byte[] text, byte[] record);
    }

    private final VelkNative library;
    private final Decoder decoder;
    private final String source;
    private final CardCore core;

    private VelkDecompose(NativeLibrary loaded, String source) {
        this.library = Native.load(source, VelkNative.class);
        this.decoder = DirectDecode.bind(loaded) ? DirectDecode::cardInfoDecode : library::cardInfoDecode;
        this.source = source;
        this.core = CardCore.beside(source);
    }

    /**
     * The library, loaded on the first call and shared after that.
     *
     * <p>With the environment variable {@value #LIBRARY_VARIABLE} set, the file it names;
     * otherwise the library this jar carries for the platform (at JNA's resource path, such as
     * {@code linux-x86-64/libVelkDecompose.so}), then the library by its platform's name ({@code
     * VelkDecompose.dll}, {@code libVelkDecompose.so}, then {@code libVelkDecompose.so.1} on
     * Linux) through JNA's search: the system property {@code jna.library.path}, then the
     * system's own search.
     *
     * @return the library
     * @throws UnsatisfiedLinkError when it cannot be loaded; the message names what was tried
     */
    public static synchronized VelkDecompose load() {
        if (shared == null) {
            shared = loadNamed(System.getenv(LIBRARY_VARIABLE));
        }
        return shared;
    }

    /**
     * The library from the file {@code variable} names; when it names none, the library this jar
     * carries for the platform, then the library by its name.
     */
    static VelkDecompose loadNamed(String variable) {
        if (variable != null && !variable.isEmpty()) {
            return loadFrom(List.of(variable), LIBRARY_VARIABLE + "=");
        }
        List<String> tried = new ArrayList<>();
        String carried = carriedResource(LIBRARY_NAME);
        Path file = null;
        try {
            file = extractCarried(VelkDecompose.class.getClassLoader());
            if (file != null) {
                return new VelkDecompose(NativeLibrary.getInstance(file.toString()), file.toString());
            }
            tried.add("the jar's " + carried + " (not in the jar)");
        } catch (UnsatisfiedLinkError error) {
            tried.add("the jar's " + carried + " (" + loaderReason(error.getMessage()) + ")");
            if (file != null && lacksReaderLibrary(file.toString(), error.getMessage())) {
                throw new UnsatisfiedLinkError(lackingReaderMessage("the jar's " + carried, tried));
            }
        } catch (UncheckedIOException error) {
            tried.add("the jar's " + carried + " (" + error.getCause().getMessage() + ")");
        }
        return loadFrom(searchNames(), "", tried);
    }

    /** Where a jar carries a library for this platform: JNA's resource path, such as {@code linux-x86-64/libX.so}. */
    static String carriedResource(String name) {
        return Platform.RESOURCE_PREFIX + "/" + System.mapLibraryName(name);
    }

    /**
     * Copies the carried library, and the stand-ins when their jar is on the class path, into a
     * new folder of their own and gives the library's file there, or null when this jar carries
     * none. Side by side under their own names, the library finds the reader library and the
     * photo decoder beside itself, as in an installation.
     */
    static Path extractCarried(ClassLoader loader) {
        String carried = carriedResource(LIBRARY_NAME);
        if (loader.getResource(carried) == null) {
            return null;
        }
        try {
            Path folder = Files.createTempDirectory("velkdecompose-");
            folder.toFile().deleteOnExit();
            for (String name : STAND_IN_NAMES) {
                extract(loader, carriedResource(name), folder);
            }
            extract(loader, carriedResource(CardCore.LIBRARY_NAME), folder);
            return extract(loader, carried, folder);
        } catch (IOException error) {
            throw new UncheckedIOException(error);
        }
    }

    private static Path extract(ClassLoader loader, String resource, Path folder) throws IOException {
        try (InputStream in = loader.getResourceAsStream(resource)) {
            if (in == null) {
                return null;
            }
            Path file = folder.resolve(resource.substring(resource.lastIndexOf('/') + 1));
            Files.copy(in, file);
            // Deleted at exit where the system lets a loaded library go (not on Windows).
            file.toFile().deleteOnExit();
            return file;
        }
    }

    /**
     * The library in the file {@code library}, loaded from there and nowhere else.
     *
     * @param library the library file, for example {@code /opt/velkdecompose/lib/libVelkDecompose.so.1}
     * @return the library
     * @throws UnsatisfiedLinkError when it cannot be loaded; the message names the file
     */
    public static VelkDecompose load(Path library) {
        Objects.requireNonNull(library, "library");
        return loadFrom(List.of(library.toAbsolutePath().toString()), "");
    }

    static List<String> searchNames() {
        return Platform.isLinux() ? List.of(LIBRARY_NAME, LINUX_RUNTIME_NAME) : List.of(LIBRARY_NAME);
    }

    static VelkDecompose loadFrom(List<String> candidates, String origin) {
        return loadFrom(candidates, origin, new ArrayList<>());
    }

    private static VelkDecompose loadFrom(List<String> candidates, String origin, List<String> tried) {
        for (String candidate : candidates) {
            try {
                return new VelkDecompose(NativeLibrary.getInstance(candidate), candidate);
            } catch (UnsatisfiedLinkError error) {
                tried.add(origin + candidate + " (" + loaderReason(error.getMessage()) + ")");
                if (lacksReaderLibrary(candidate, error.getMessage())) {
                    throw new UnsatisfiedLinkError(lackingReaderMessage(candidate, tried));
                }
            }
        }
        throw new UnsatisfiedLinkError("cannot load the VelkDecompose library; tried " + String.join(", ", tried)
                + ". " + howToPoint());
    }

    /** The reader vendor's library, which the library imports. */
    static String readerLibraryName() {
        return Platform.isWindows() ? "moxapi.dll" : "libmoxapi.so";
    }

    /**
     * Whether {@code candidate} was found and it is the reader vendor's library it imports that is
     * missing. Linux's loader names the missing library; Windows says only that a module was not
     * found, which for a file that is there is a library it imports: the reader's, the only one it
     * has beyond the system's.
     */
    static boolean lacksReaderLibrary(String candidate, String message) {
        if (message == null) {
            return false;
        }
        if (message.contains(readerLibraryName())) {
            return true;
        }
        // Windows' words for error 126, and Wine's.
        return Platform.isWindows() && Files.isRegularFile(Path.of(candidate))
                && (message.contains("could not be found") || message.contains("Module not found"));
    }

    /** The load error when the library is there and the reader vendor's library is not: what to install. */
    static String lackingReaderMessage(String found, List<String> tried) {
        String reader = readerLibraryName();
        return "cannot load the VelkDecompose library: " + found + " was found, but the reader vendor's library "
                + reader + " that it needs is missing: install the reader vendor's " + reader
                + ", which comes with the reader (where the system finds libraries, or beside the application on"
                + " Windows); for development and tests, the stand-ins artifact"
                + " org.velkdecompose:velkdecompose-stand-ins (scope runtime for a program run with mvn exec:java,"
                + " test for tests alone). Tried " + String.join(", ", tried);
    }

    /** How to point at the library, for the load error: the variable, or the explicit-path call. */
    static String howToPoint() {
        String file = Platform.isWindows() ? LIBRARY_NAME + ".dll" : LINUX_RUNTIME_NAME;
        return "Point at the library with " + LIBRARY_VARIABLE + "=/path/to/" + file
                + " (a source build has it in build/release/bin/) or VelkDecompose.load(Path.of(\"/path/to/" + file
                + "\"))";
    }

    /**
     * The system loader's own words from JNA's error: JNA heads its message with "Unable to load
     * library 'NAME':" and puts the reason ("cannot open shared object file", "file too short")
     * on the next line, so that line is the one worth showing.
     */
    static String loaderReason(String message) {
        if (message == null || message.isBlank()) {
            return "not found";
        }
        String[] lines = message.split("\\R");
        if (lines[0].startsWith("Unable to load library") && lines.length > 1 && !lines[1].isBlank()) {
            return lines[1].strip();
        }
        return lines[0].strip();
    }

    /**
     * Where the library was loaded from: the file or the name it was found by.
     *
     * @return for example {@code "VelkDecompose"} or a file's path
     */
    public String source() {
        return source;
    }

    /**
     * Decodes a card's 256-byte text block, as the card reader returns it, into a card.
     *
     * @param textBlock the text block, UCS-2 little-endian
     * @return the card, without photo or fingerprint data
     * @throws IllegalArgumentException when the block is not 256 bytes long
     * @throws VelkException with step {@link Step#DECODE} when the library cannot decode it:
     *     status 162 (gender code), 163 (nation code) or 164 (previous card number)
     */
    public Card decode(byte[] textBlock) {
        Objects.requireNonNull(textBlock, "textBlock");
        if (textBlock.length != RecordLayout.TEXT_BLOCK_SIZE) {
            throw new IllegalArgumentException(
                    "a text block is " + RecordLayout.TEXT_BLOCK_SIZE + " bytes, not " + textBlock.length);
        }
        byte[] record = new byte[RecordLayout.RECORD_SIZE];
        int status = decoder.decode(textBlock, record);
        if (status != Status.OK) {
            throw new VelkException(Step.DECODE, status);
        }
        return Card.fromRecord(record, new byte[0], new byte[0], core);
    }

    /**
     * Opens the card reader on {@code port}. Close it again, best with try-with-resources.
     *
     * @param port the reader's port: 1001 is the usual port of a desktop USB reader, 1 to 16 are
     *     serial ports
     * @return the open reader
     * @throws VelkException with step {@link Step#OPEN_PORT} when the port cannot be opened
     */
    public CardReader openReader(int port) {
        return CardReader.open(library, core, port);
    }

    VelkNative nativeLibrary() {
        return library;
    }

    /**
     * Where the card core was loaded from: beside the library, or by its name when the library
     * was found by name.
     *
     * @return for example {@code "VelkCard"} or a file's path
     */
    public String cardCoreSource() {
        return core.source();
    }

    /**
     * A card of {@code kind} whose record holds the given field texts and nothing else, as the
     * shared tables of cases give cards; for tests of an application's handling of cards.
     *
     * @param kind the kind of card
     * @param fields texts by field key, for example {@code name=张伟}
     * @return the card, without photo or fingerprint data
     * @throws IllegalArgumentException when the kind has no such field or a text does not fit it
     */
    public Card cardOf(CardKind kind, java.util.Map<String, String> fields) {
        return Card.fromFields(Objects.requireNonNull(kind, "kind"), Objects.requireNonNull(fields, "fields"), core);
    }

    /**
     * A text masked as {@code velk-read --mask} and velk-serve mask a value of that style.
     *
     * @param text the text
     * @param style {@link MaskStyle#NUMBER} (first 6 and last 4 characters kept), {@link
     *     MaskStyle#NAME} (the first kept) or {@link MaskStyle#ADDRESS} (the first 6 kept)
     * @return the text with one {@code *} for each character hidden
     */
    public String maskText(String text, MaskStyle style) {
        return core.maskText(style.ordinal(), Objects.requireNonNull(text, "text"));
    }

    Decoder decoder() {
        return decoder;
    }
}
