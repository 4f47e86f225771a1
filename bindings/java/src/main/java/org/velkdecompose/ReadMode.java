package org.velkdecompose;

/** What a read takes from the card. */
public enum ReadMode {
    /** Text and photo (the library's mode 0). */
    TEXT_AND_PHOTO(0),
    /** Text, photo and fingerprint data (the library's mode 1). */
    WITH_FINGERPRINT(1);

    private final int code;

    ReadMode(int code) {
        this.code = code;
    }

    /**
     * The library's number for the mode.
     *
     * @return 0 or 1
     */
    public int code() {
        return code;
    }
}
