package org.velkdecompose;

/** The card on a day in one word, as the card core sums it up from its validity and checks. */
public enum Verdict {
    /** Valid on the day, and every check holds. */
    VALID("valid"),
    /** The validity's end has passed. */
    EXPIRED("expired"),
    /** The validity has not begun. */
    NOT_YET_VALID("not_yet_valid"),
    /** Within its validity, but a check failed. */
    CHECKS_FAILED("checks_failed"),
    /** The validity cannot be told: its dates are missing, no dates or out of order. */
    UNKNOWN("unknown");

    private final String key;

    Verdict(String key) {
        this.key = key;
    }

    /**
     * The verdict as a word of the card core.
     *
     * @return {@code "valid"}, {@code "expired"}, {@code "not_yet_valid"}, {@code
     *     "checks_failed"} or {@code "unknown"}
     */
    public String key() {
        return key;
    }
}
