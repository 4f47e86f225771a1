package org.velkdecompose;

/**
 * One field of a kind of card: where it lies in the 256-byte text block and in the 1072-byte
 * record. Fields that only feed the rebuilt previous card number have no place in the record
 * ({@link #recordSize()} 0); the rebuilt number has none in the text ({@link #textSize()} 0).
 */
final class Field {
    /** What the decoder does with a field. */
    enum Role {
        TEXT,
        GENDER,
        NATION,
        LINK,
        PREVIOUS_NUMBER
    }

    private final String key;
    private final String label;
    private final Role role;
    private final int textOffset;
    private final int textSize;
    private final int recordOffset;
    private final int recordSize;

    Field(String key, String label, Role role, int textOffset, int textSize, int recordOffset,
            int recordSize) {
        this.key = key;
        this.label = label;
        this.role = role;
        this.textOffset = textOffset;
        this.textSize = textSize;
        this.recordOffset = recordOffset;
        this.recordSize = recordSize;
    }

    String key() {
        return key;
    }

    String label() {
        return label;
    }

    Role role() {
        return role;
    }

    int textOffset() {
        return textOffset;
    }

    int textSize() {
        return textSize;
    }

    int recordOffset() {
        return recordOffset;
    }

    int recordSize() {
        return recordSize;
    }

    boolean inRecord() {
        return recordSize != 0;
    }
}
