package org.velkdecompose;

import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The result of one advisory check of a card, as the command-line tools report it. Checks only
 * read the decoded card; they change nothing in it.
 */
public final class Check {
    /** Every check's key, in the order the tools (and {@link Card#checks(java.time.LocalDate)}) list them. */
    public static final List<String> KEYS = List.of("number_check", "previous_number_check", "birth_date", "gender",
            "region", "validity");

    /** How a check came out. */
    public enum Outcome {
        /** The card passes the check. */
        OK("ok"),
        /** The card fails the check; the reason says why. */
        FAILED("failed"),
        /** The check does not apply to this kind of card or this field. */
        NOT_APPLICABLE("not_applicable");

        private final String key;

        Outcome(String key) {
            this.key = key;
        }

        /**
         * The outcome as the tools' JSON writes it.
         *
         * @return {@code "ok"}, {@code "failed"} or {@code "not_applicable"}
         */
        public String key() {
            return key;
        }
    }

    private final String key;
    private final Outcome outcome;
    private final String reason;
    private final String code;
    private final Map<String, Object> params;

    Check(String key, Outcome outcome, String code, Map<String, Object> params, String reason) {
        this.key = key;
        this.outcome = outcome;
        this.code = code;
        this.params = Collections.unmodifiableMap(new LinkedHashMap<>(params));
        this.reason = reason;
    }

    /**
     * Which check this is: {@code number_check} (the number's check character), {@code
     * previous_number_check} (the rebuilt previous number's check digit), {@code birth_date} (a
     * real past date, the number's date), {@code gender} (the number's gender digit), {@code
     * region} (the number's region and nationality code) or {@code validity} (real dates in order,
     * today within them).
     *
     * @return the check's key, as in the tools' JSON
     */
    public String key() {
        return key;
    }

    /**
     * How the check came out.
     *
     * @return the outcome
     */
    public Outcome outcome() {
        return outcome;
    }

    /**
     * The reason in plain English words, or what was found, as the tools print it, for logs.
     *
     * @return for example {@code "check character is '8', the number's characters give '9'"}
     */
    public String reason() {
        return reason;
    }

    /**
     * What was found, stable and language-neutral, to word the result in the application's
     * language; {@code tests/data/check_codes.json} lists every code with its params.
     *
     * @return for example {@code "check_character_mismatch"} or {@code "expired"}
     */
    public String code() {
        return code;
    }

    /**
     * The code's params in their order: texts ({@link String}), counts ({@link Long}) and dates
     * as {@code YYYY-MM-DD} text; empty for a code without any.
     *
     * @return for example {@code {found=8, expected=9}}
     */
    public Map<String, Object> params() {
        return params;
    }

    /**
     * The check as one line.
     *
     * @return for example {@code "number_check ok: check character '9'"}
     */
    @Override
    public String toString() {
        return key + " " + outcome.key() + ": " + reason;
    }
}
