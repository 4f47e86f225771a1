package org.velkdecompose;

/** How {@link VelkDecompose#maskText(String, MaskStyle)} masks a text, in the card core's order. */
public enum MaskStyle {
    /** A number: the first 6 and last 4 characters kept; one of 10 characters or fewer all hidden. */
    NUMBER,
    /** A name: the first character kept. */
    NAME,
    /** An address: the first 6 characters kept. */
    ADDRESS
}
