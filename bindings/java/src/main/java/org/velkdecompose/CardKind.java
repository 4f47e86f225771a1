package org.velkdecompose;

/** The four kinds of card, with the numbers the library gives them. */
public enum CardKind {
    /** Resident identity card. */
    RESIDENT_ID(1, "resident-id", "Resident identity card"),
    /** Residence permit, type letter "J". */
    RESIDENCE_PERMIT(2, "residence-permit", "Residence permit"),
    /** Permanent residence card, first layout, type letter "I". */
    PERMANENT_RESIDENCE(3, "permanent-residence", "Permanent residence card"),
    /** Permanent residence card, second layout, type letter "Y". */
    PERMANENT_RESIDENCE_V2(4, "permanent-residence-v2", "Permanent residence card (second layout)");

    private final int code;
    private final String key;
    private final String label;

    CardKind(int code, String key, String label) {
        this.code = code;
        this.key = key;
        this.label = label;
    }

    /**
     * The library's number for the kind, as in the record's first four bytes.
     *
     * @return 1 to 4
     */
    public int code() {
        return code;
    }

    /**
     * The short name of the kind, as {@code velk-read --json} prints it under {@code kind_key}.
     *
     * @return for example {@code "resident-id"}
     */
    public String key() {
        return key;
    }

    /**
     * The readable name of the kind, as {@code velk-read --json} prints it under {@code kind_name}.
     *
     * @return for example {@code "Resident identity card"}
     */
    public String label() {
        return label;
    }

    /**
     * The kind with the library's number {@code code}.
     *
     * @param code 1 to 4
     * @return the kind
     * @throws IllegalArgumentException for any other number
     */
    public static CardKind of(int code) {
        for (CardKind kind : values()) {
            if (kind.code == code) {
                return kind;
            }
        }
        throw new IllegalArgumentException("no card kind " + code);
    }
}
