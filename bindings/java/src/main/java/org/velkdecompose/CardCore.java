package org.velkdecompose;

import com.sun.jna.Library;
import com.sun.jna.Native;
import com.sun.jna.NativeLibrary;
import java.nio.charset.StandardCharsets;
import java.time.LocalDate;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.OptionalLong;

/**
 * The card core, VelkCard: dates, validity, checks, labels, masking and the card's JSON, the
 * library the tools and velk-serve call too. It ships beside the VelkDecompose library in every
 * package and is loaded from the folder that one was loaded from, or by its name through the same
 * search when that one was found by name.
 */
final class CardCore {
    static final String LIBRARY_NAME = "VelkCard";
    private static final String LINUX_RUNTIME_NAME = "libVelkCard.so.1";

    static final int ENGLISH = 0;
    static final int CHINESE = 1;
    static final int JSON_PRETTY = 1;
    private static final int ERR_DAY = 183;
    private static final int ERR_ITEM = 184;
    // What the core promises is always enough (VelkCard.h).
    private static final int JSON_SIZE = 8192;
    private static final int CHECKS_SIZE = 4096;
    private static final Map<String, Check.Outcome> OUTCOMES = Map.of(
            "ok", Check.Outcome.OK, "failed", Check.Outcome.FAILED, "not_applicable", Check.Outcome.NOT_APPLICABLE);

    private final VelkCardNative card;
    private final String source;
    private final boolean direct;

    private CardCore(VelkCardNative card, String source, boolean direct) {
        this.card = card;
        this.source = source;
        this.direct = direct;
    }

    /**
     * The core for a VelkDecompose library loaded from {@code librarySource}: from the same folder
     * when that is a file, otherwise by name.
     */
    static CardCore beside(String librarySource) {
        java.nio.file.Path library = java.nio.file.Path.of(librarySource);
        List<String> candidates = new ArrayList<>();
        if (library.getParent() != null) {
            candidates.add(library.resolveSibling(System.mapLibraryName(LIBRARY_NAME)).toString());
            if (com.sun.jna.Platform.isLinux()) {
                candidates.add(library.resolveSibling(LINUX_RUNTIME_NAME).toString());
            }
        } else {
            candidates.add(LIBRARY_NAME);
            if (com.sun.jna.Platform.isLinux()) {
                candidates.add(LINUX_RUNTIME_NAME);
            }
        }
        List<String> tried = new ArrayList<>();
        for (String candidate : candidates) {
            try {
                Map<String, Object> options = Map.of(Library.OPTION_STRING_ENCODING, StandardCharsets.UTF_8.name());
                NativeLibrary loadedCore = NativeLibrary.getInstance(candidate, options);
                VelkCardNative loaded = Native.load(candidate, VelkCardNative.class, options);
                Status.useCore(loaded);
                return new CardCore(loaded, candidate, DirectCore.bind(loadedCore));
            } catch (UnsatisfiedLinkError error) {
                tried.add(candidate + " (" + VelkDecompose.loaderReason(error.getMessage()) + ")");
            }
        }
        throw new UnsatisfiedLinkError("cannot load the card core " + LIBRARY_NAME + " for " + librarySource
                + "; tried " + String.join(", ", tried)
                + ". It ships beside the VelkDecompose library in every package; copy it there with the library");
    }

    String source() {
        return source;
    }

    static int day(LocalDate today) {
        return today.getYear() * 10000 + today.getMonthValue() * 100 + today.getDayOfMonth();
    }

    private static void check(Step step, int status) {
        if (status == ERR_DAY) {
            throw new IllegalArgumentException("no real day");
        }
        if (status != Status.OK) {
            throw new VelkException(step, status);
        }
    }

    private static String text(byte[] out) {
        int end = 0;
        while (end < out.length && out[end] != 0) {
            end++;
        }
        return new String(out, 0, end, StandardCharsets.UTF_8);
    }

    String kindName(CardKind kind, int language) {
        return card.velk_card_kind_name(kind.code(), language);
    }

    String fieldLabel(CardKind kind, String key, int language) {
        return card.velk_card_field_label(kind.code(), key, language);
    }

    /** A date of the card: empty unless it is a real day; long-term told apart. */
    static final class CardDate {
        final Optional<LocalDate> date;
        final boolean longTerm;

        CardDate(Optional<LocalDate> date, boolean longTerm) {
            this.date = date;
            this.longTerm = longTerm;
        }
    }

    CardDate date(byte[] record, int which) {
        int[] date = new int[4]; // state, year, month, day
        check(Step.CARD_CORE, direct ? DirectCore.velk_card_date(record, which, date)
                : card.velk_card_date(record, which, date));
        Optional<LocalDate> day = date[0] == 0 ? Optional.of(LocalDate.of(date[1], date[2], date[3])) : Optional.empty();
        return new CardDate(day, date[0] == 1);
    }

    Validity validity(byte[] record, LocalDate today) {
        int[] validity = new int[3]; // state, hasDays, days
        check(Step.CARD_CORE, direct ? DirectCore.velk_card_validity(record, day(today), validity)
                : card.velk_card_validity(record, day(today), validity));
        Validity.State[] states = {Validity.State.UNKNOWN, Validity.State.VALID, Validity.State.EXPIRED,
            Validity.State.NOT_YET_VALID};
        return new Validity(states[validity[0]], validity[1] != 0 ? OptionalLong.of(validity[2]) : OptionalLong.empty());
    }

    Verdict verdict(byte[] record, LocalDate today) {
        int[] verdict = new int[6]; // verdict, failedChecks, firstFailed, validity
        check(Step.CARD_CORE, direct ? DirectCore.velk_card_verdict(record, day(today), verdict)
                : card.velk_card_verdict(record, day(today), verdict));
        return Verdict.values()[verdict[0]];
    }

    /**
     * Every check, from the core's flat text of them: per check its key, result, code and
     * reason, then each param as name, type ({@code s} text, {@code i} integer) and value, and an
     * empty name after the last; each part ends in a NUL.
     */
    Map<String, Check> checks(byte[] record, LocalDate today) {
        byte[] text = new byte[CHECKS_SIZE];
        VelkCardNative.SizeT size = new VelkCardNative.SizeT(text.length);
        check(Step.CARD_CORE, direct ? DirectCore.velk_card_checks_text(record, day(today), text, size, null)
                : card.velk_card_checks_text(record, day(today), text, size, null));
        Map<String, Check> checks = new LinkedHashMap<>();
        int[] at = {0};
        for (int index = 0; index < Check.KEYS.size(); index++) {
            String key = next(text, at);
            Check.Outcome outcome = OUTCOMES.get(next(text, at));
            String code = next(text, at);
            String reason = next(text, at);
            Map<String, Object> params = new LinkedHashMap<>();
            for (String name = next(text, at); !name.isEmpty(); name = next(text, at)) {
                String type = next(text, at);
                String value = next(text, at);
                params.put(name, "i".equals(type) ? (Object) Long.parseLong(value) : value);
            }
            checks.put(key, new Check(key, outcome, code, params, reason));
        }
        return checks;
    }

    private static String next(byte[] bytes, int[] at) {
        int start = at[0];
        int end = start;
        while (end < bytes.length && bytes[end] != 0) {
            end++;
        }
        at[0] = Math.min(end + 1, bytes.length);
        return new String(bytes, start, end - start, StandardCharsets.UTF_8);
    }

    String json(byte[] record, LocalDate today, String items, boolean mask) {
        if (items != null) {
            byte[] problem = new byte[256];
            int status = card.velk_card_check_items(items, problem, new VelkCardNative.SizeT(problem.length), null);
            if (status == ERR_ITEM) {
                throw new IllegalArgumentException("items '" + items + "': " + text(problem));
            }
            check(Step.CARD_CORE, status);
        }
        byte[] out = new byte[JSON_SIZE];
        VelkCardNative.SizeT size = new VelkCardNative.SizeT(out.length);
        int day = day(today);
        check(Step.CARD_CORE, direct ? DirectCore.velk_card_json(record, Status.OK, day, items, mask ? 1 : 0, JSON_PRETTY,
                out, size, null) : card.velk_card_json(record, Status.OK, day, items, mask ? 1 : 0, JSON_PRETTY,
                out, size, null));
        return text(out);
    }

    String maskText(int style, String text) {
        byte[] out = new byte[text.getBytes(StandardCharsets.UTF_8).length + 1];
        check(Step.CARD_CORE, card.velk_card_mask_text(style, text, out, new VelkCardNative.SizeT(out.length), null));
        return text(out);
    }

    int setField(byte[] record, String key, String text) {
        return card.velk_card_set_field(record, key, text);
    }
}
