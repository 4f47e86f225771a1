package org.velkdecompose;

/** The record's text: UCS-2 little-endian in fixed-width fields with no terminator. */
final class Ucs2 {
    private Ucs2() {}

    /**
     * A field as the tools show it: up to its first zero character, trailing spaces removed.
     * Surrogate halves cannot stand alone in UCS-2 text and become U+FFFD, as in the tools.
     */
    static String displayText(byte[] bytes, int offset, int size) {
        int length = 0;
        while (length < size / 2 && charAt(bytes, offset, length) != 0) {
            length++;
        }
        while (length > 0 && charAt(bytes, offset, length - 1) == ' ') {
            length--;
        }
        char[] text = new char[length];
        for (int i = 0; i < length; i++) {
            char ch = charAt(bytes, offset, i);
            text[i] = Character.isSurrogate(ch) ? '\uFFFD' : ch;
        }
        return new String(text);
    }

    private static char charAt(byte[] bytes, int offset, int index) {
        int at = offset + 2 * index;
        return (char) ((bytes[at] & 0xFF) | (bytes[at + 1] & 0xFF) << 8);
    }
}
