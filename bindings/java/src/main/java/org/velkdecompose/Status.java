package org.velkdecompose;

/**
 * Status values that the library returns, and their meanings.
 *
 * <p>Every call of the library returns a status: {@link #OK} on success, one of the library's own
 * failure values from 161 up, or a value of the card reader's interface library passed through
 * unchanged. The meanings are the card core's, the same texts that the command-line tools print.
 */
public final class Status {
    /** Success. */
    public static final int OK = 144;
    /** The reader's card search found a card. */
    public static final int CARD_FOUND = 159;
    /** A null argument, or a read mode other than 0 and 1. */
    public static final int ARGUMENT = 161;
    /** The gender code is not "0" to "3" or "9". */
    public static final int GENDER = 162;
    /** The nation code is not "01" to "56". */
    public static final int NATION = 163;
    /** The previous card number cannot be rebuilt. */
    public static final int PREVIOUS_NUMBER = 164;
    /** The photo decoder library or its {@code unpack} was not found. */
    public static final int DECODER_MISSING = 165;
    /** The photo decoder failed. */
    public static final int DECODER_FAILED = 166;
    /** The reader's card search found no card on the reader. */
    public static final int NO_CARD = 128;
    /** The card the search found was gone before it could be selected. */
    public static final int NO_CARD_TO_SELECT = 129;

    // What a status means is the card core's word (velk_card_status_text), the text the tools and
    // velk-serve print. The first core loaded answers for every exception after it: each core has
    // the same one table.
    private static volatile VelkCardNative core;

    private Status() {}

    /** Lets {@code loaded} answer for the meanings, unless a core does already. */
    static synchronized void useCore(VelkCardNative loaded) {
        if (core == null) {
            core = loaded;
        }
    }

    /**
     * The meaning of a status, as the command-line tools print it: the card core's text. With no
     * library loaded yet, this loads the one {@link VelkDecompose#load()} finds.
     *
     * @param status a status returned by the library
     * @return its meaning; {@code "reader status"} for a value of the reader library that has no
     *     text of its own
     * @throws UnsatisfiedLinkError when no library was loaded and none can be
     */
    public static String meaning(int status) {
        if (core == null) {
            VelkDecompose.load();
        }
        return loadedMeaning(status);
    }

    /** The loaded core's text for {@code status}, or null while no core is loaded. */
    static String loadedMeaning(int status) {
        VelkCardNative loaded = core;
        return loaded == null ? null : loaded.velk_card_status_text(status);
    }
}
