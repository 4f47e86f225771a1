package org.velkdecompose;

/** The step of working with a card at which a call of the library failed. */
public enum Step {
    /** Opening the reader's port. */
    OPEN_PORT("opening the port"),
    /** Closing the reader's port. */
    CLOSE_PORT("closing the port"),
    /** Finding and selecting the card on the reader. */
    FIND_CARD("finding the card"),
    /** Reading the card: the reader's read, the decoding of its text or the photo decoder. */
    READ_CARD("reading the card"),
    /** Decoding a text block. */
    DECODE("decoding the text block"),
    /** Querying the port's baud rate. */
    GET_BAUD_RATE("querying the baud rate"),
    /** Changing the port's baud rate. */
    SET_BAUD_RATE("setting the baud rate"),
    /** Resetting the reader's security module. */
    RESET_SAM("resetting the security module"),
    /** Querying the state of the reader's security module. */
    SAM_STATUS("querying the security module"),
    /** Reading the identity of the reader's security module. */
    SAM_ID("reading the security module's identity"),
    /** Working out what the card core says of a card: its dates, checks, validity or JSON. */
    CARD_CORE("asking the card core");

    private final String description;

    Step(String description) {
        this.description = description;
    }

    /**
     * What the step does, in plain words.
     *
     * @return for example {@code "reading the card"}
     */
    public String description() {
        return description;
    }
}
