package org.velkdecompose;

/** The languages of the card core's labels and names. */
public enum Language {
    /** Simplified Chinese, as the card prints its labels. */
    CHINESE(CardCore.CHINESE),
    /** English, as velk-read prints its labels. */
    ENGLISH(CardCore.ENGLISH);

    private final int number;

    Language(int number) {
        this.number = number;
    }

    int number() {
        return number;
    }
}
