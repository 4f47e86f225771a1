package org.velkdecompose;

/**
 * Status values that the library returns, and their meanings.
 *
 * <p>Every call of the library returns a status: {@link #OK} on success, one of the library's own
 * failure values from 161 up, or a value of the card reader's interface library passed through
 * unchanged. The meanings are the same texts that the command-line tools print.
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

    private static final String READER_STATUS = "reader status";

    private static final int[] VALUES = {
        OK, CARD_FOUND, ARGUMENT, GENDER, NATION, PREVIOUS_NUMBER, DECODER_MISSING, DECODER_FAILED,
        1, 2, 3, 4, 5, 6, 65, NO_CARD, NO_CARD_TO_SELECT, 4099,
    };

    private static final String[] MEANINGS = {
        "success",
        "card found",
        "null argument or read mode not 0 or 1",
        "gender code not \"0\" to \"3\" or \"9\"",
        "nation code not \"01\" to \"56\"",
        "previous card number cannot be rebuilt",
        "photo decoder library or its unpack not found",
        "photo decoder failed",
        "port number not served by the reader",
        "port not open",
        "port already open",
        "baud rate not supported",
        "reader given a null buffer",
        "simulated card file unusable",
        "no card selected",
        "no card on the reader",
        "no card found to select",
        "no reader answers (unplugged?)",
    };

    private Status() {}

    /**
     * The meaning of a status, as the command-line tools print it.
     *
     * @param status a status returned by the library
     * @return its meaning; {@code "reader status"} for a value of the reader library that has no
     *     text of its own
     */
    public static String meaning(int status) {
        for (int i = 0; i < VALUES.length; i++) {
            if (VALUES[i] == status) {
                return MEANINGS[i];
            }
        }
        return READER_STATUS;
    }

    /** The status values that have a text of their own, for the tests. */
    static int[] known() {
        return VALUES.clone();
    }
}
