package org.velkdecompose;

import com.sun.jna.ptr.IntByReference;
import java.nio.charset.StandardCharsets;
import java.time.Duration;
import java.util.Arrays;
import java.util.Objects;

/**
 * A card reader on an open port. Closing it closes the port, on every path when it is used in
 * try-with-resources:
 *
 * <pre>{@code
 * try (CardReader reader = velk.openReader(1001)) {
 *     if (reader.waitForCard(Duration.ofSeconds(10))) {
 *         Card card = reader.read(ReadMode.WITH_FINGERPRINT);
 *     }
 * }
 * }</pre>
 *
 * <p>A reader is meant for one thread at a time. Every method but {@link #close()} throws
 * {@link IllegalStateException} once the reader is closed.
 */
public final class CardReader implements AutoCloseable {
    private static final int FLAG = 0;
    private static final int SAM_ID_SIZE = 64;
    private static final Duration POLL_INTERVAL = Duration.ofMillis(100);

    private final VelkNative library;
    private final CardCore core;
    private final int port;
    private boolean open = true;

    private CardReader(VelkNative library, CardCore core, int port) {
        this.library = library;
        this.core = core;
        this.port = port;
    }

    static CardReader open(VelkNative library, CardCore core, int port) {
        int status = library.VELK_OpenPort(port, FLAG);
        if (status != Status.OK) {
            throw VelkException.openingPort(port, status);
        }
        return new CardReader(library, core, port);
    }

    private void ensureOpen() {
        if (!open) {
            throw new IllegalStateException("the reader on port " + port + " is closed");
        }
    }

    private static void check(Step step, int status) {
        if (status != Status.OK) {
            throw new VelkException(step, status);
        }
    }

    /**
     * The port this reader was opened on.
     *
     * @return the port number
     */
    public int port() {
        return port;
    }

    /**
     * Finds and selects the card on the reader.
     *
     * @return {@code true} when a card is selected and ready to be read, {@code false} when there
     *     is no card on the reader
     * @throws VelkException with step {@link Step#FIND_CARD} when the reader fails otherwise
     */
    public boolean findCard() {
        ensureOpen();
        int status = library.VELK_FindIDCard(port);
        // A card taken away between the search and the selection is no card
        // either: a caller waiting for one simply looks again.
        if (status == Status.NO_CARD || status == Status.NO_CARD_TO_SELECT) {
            return false;
        }
        check(Step.FIND_CARD, status);
        return true;
    }

    /**
     * Waits for a card: looks for one every 100 milliseconds until one is selected or the time is
     * up.
     *
     * @param timeout how long to wait at most; zero looks once
     * @return {@code true} when a card is selected, {@code false} when none came in time
     * @throws VelkException with step {@link Step#FIND_CARD} when the reader fails
     * @throws InterruptedException when the thread is interrupted while waiting
     */
    public boolean waitForCard(Duration timeout) throws InterruptedException {
        Objects.requireNonNull(timeout, "timeout");
        long deadline = System.nanoTime() + timeout.toNanos();
        while (!findCard()) {
            long left = deadline - System.nanoTime();
            if (left <= 0) {
                return false;
            }
            Thread.sleep(Math.max(1, Math.min(POLL_INTERVAL.toMillis(), left / 1_000_000)));
        }
        return true;
    }

    /**
     * Reads the selected card's text and photo.
     *
     * @return the card with its photo
     * @throws VelkException with step {@link Step#READ_CARD}: a reader status, a decoding failure
     *     (162 to 164) or a photo decoder failure (165, 166)
     */
    public Card read() {
        return read(ReadMode.TEXT_AND_PHOTO);
    }

    /**
     * Reads the selected card.
     *
     * @param mode text and photo, or with the fingerprint data as well
     * @return the card with its photo and, for {@link ReadMode#WITH_FINGERPRINT}, its fingerprint
     *     data
     * @throws VelkException with step {@link Step#READ_CARD}: a reader status, a decoding failure
     *     (162 to 164) or a photo decoder failure (165, 166)
     */
    public Card read(ReadMode mode) {
        ensureOpen();
        Objects.requireNonNull(mode, "mode");
        byte[] record = new byte[RecordLayout.RECORD_SIZE];
        byte[] photo = new byte[RecordLayout.PHOTO_BMP_SIZE];
        IntByReference photoLength = new IntByReference();
        boolean withFingerprint = mode == ReadMode.WITH_FINGERPRINT;
        byte[] fingerprint = withFingerprint ? new byte[RecordLayout.FINGERPRINT_SIZE] : null;
        IntByReference fingerprintLength = withFingerprint ? new IntByReference() : null;
        check(Step.READ_CARD, library.VELK_ReadIDCard(
                port, record, photo, photoLength, fingerprint, fingerprintLength, mode.code()));
        byte[] fingerprintData = withFingerprint ? fingerprintOf(fingerprint, fingerprintLength) : new byte[0];
        return Card.fromRecord(record, photo, fingerprintData, core);
    }

    // The reader reports the length: never trust it past the buffer.
    private static byte[] fingerprintOf(byte[] buffer, IntByReference length) {
        long reported = Integer.toUnsignedLong(length.getValue());
        return Arrays.copyOf(buffer, (int) Math.min(reported, buffer.length));
    }

    /**
     * The identity of the reader's security module.
     *
     * @return the identity as the reader writes it
     * @throws VelkException with step {@link Step#SAM_ID}
     */
    public String samId() {
        ensureOpen();
        byte[] buffer = new byte[SAM_ID_SIZE];
        check(Step.SAM_ID, library.VELK_GetSAMIDToStr(port, buffer, FLAG));
        int end = 0;
        while (end < buffer.length && buffer[end] != 0) {
            end++;
        }
        return new String(buffer, 0, end, StandardCharsets.US_ASCII);
    }

    /**
     * Resets the reader's security module.
     *
     * @throws VelkException with step {@link Step#RESET_SAM}
     */
    public void resetSam() {
        ensureOpen();
        check(Step.RESET_SAM, library.VELK_ResetSAM(port, FLAG));
    }

    /**
     * Asks the reader whether its security module is ready.
     *
     * @throws VelkException with step {@link Step#SAM_STATUS} when it is not
     */
    public void checkSam() {
        ensureOpen();
        check(Step.SAM_STATUS, library.VELK_GetSAMStatus(port, FLAG));
    }

    /**
     * The port's baud rate.
     *
     * @return for example 115200
     * @throws VelkException with step {@link Step#GET_BAUD_RATE}
     */
    public long baudRate() {
        ensureOpen();
        IntByReference baud = new IntByReference();
        check(Step.GET_BAUD_RATE, library.VELK_GetCOMBaud(port, baud, FLAG));
        return Integer.toUnsignedLong(baud.getValue());
    }

    /**
     * Changes the port's baud rate, from the rate it has now.
     *
     * @param baudRate the new rate, one that the reader supports (for example 9600 or 115200)
     * @throws VelkException with step {@link Step#GET_BAUD_RATE} or {@link Step#SET_BAUD_RATE}
     */
    public void setBaudRate(long baudRate) {
        ensureOpen();
        long current = baudRate();
        check(Step.SET_BAUD_RATE, library.VELK_SetCOMBaud(port, (int) current, (int) baudRate, FLAG));
    }

    /**
     * Closes the port. Later calls do nothing.
     *
     * @throws VelkException with step {@link Step#CLOSE_PORT} when the reader fails to close it;
     *     the reader counts as closed all the same
     */
    @Override
    public void close() {
        if (!open) {
            return;
        }
        open = false;
        check(Step.CLOSE_PORT, library.VELK_ClosePort(port, FLAG));
    }
}
