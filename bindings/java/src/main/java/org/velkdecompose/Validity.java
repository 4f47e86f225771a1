package org.velkdecompose;

import java.util.OptionalLong;

/** Where a day falls in a card's validity. */
public final class Validity {
    /** The card's state on that day. */
    public enum State {
        /** Valid on that day. */
        VALID("valid"),
        /** Past its last valid day. */
        EXPIRED("expired"),
        /** Before its first valid day. */
        NOT_YET_VALID("not_yet_valid"),
        /** Its dates cannot be judged: one is no date, or they are out of order. */
        UNKNOWN("unknown");

        private final String key;

        State(String key) {
            this.key = key;
        }

        /**
         * The state as the tools' JSON writes it.
         *
         * @return {@code "valid"}, {@code "expired"}, {@code "not_yet_valid"} or {@code "unknown"}
         */
        public String key() {
            return key;
        }
    }

    private final State state;
    private final OptionalLong days;

    Validity(State state, OptionalLong days) {
        this.state = state;
        this.days = days;
    }

    /**
     * The card's state.
     *
     * @return the state
     */
    public State state() {
        return state;
    }

    /**
     * Days to or from the nearest end of the validity: for a valid card the days left until its
     * last valid day (0 on that day; empty for a long-term card), for an expired one the days
     * since that day, for one not yet valid the days until its first; empty when unknown.
     *
     * @return the days
     */
    public OptionalLong days() {
        return days;
    }
}
