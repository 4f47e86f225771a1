package org.velkdecompose;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.time.LocalDate;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.Optional;

/**
 * A decoded card: its kind, every field of its kind as text, its dates, and the photo and
 * fingerprint data when it was read from a reader.
 *
 * <p>Fields are keyed as {@code velk-read --json} keys them ({@code name}, {@code id_number},
 * {@code valid_until}, ...: see {@link #fields()}), with the card's trailing fill removed; gender
 * and ethnic group are text ({@code 男}, {@code 汉}). A card is immutable.
 */
public final class Card {
    /** What a resident identity card holds as its end date when it does not expire. */
    public static final String LONG_TERM = "长期";

    private final CardKind kind;
    private final byte[] record;
    private final Map<String, String> fields;
    private final byte[] photoBmp;
    private final byte[] fingerprint;
    private final CardCore core;
    // The checks last asked for and their day: a card's checks on a day never change, so the
    // same day again is answered without the core judging the card again. One object, so that
    // a thread sees a day with its own checks.
    private volatile DayChecks lastChecks;

    private static final class DayChecks {
        final LocalDate day;
        final Map<String, Check> checks;

        DayChecks(LocalDate day, Map<String, Check> checks) {
            this.day = day;
            this.checks = checks;
        }
    }

    private Card(CardKind kind, byte[] record, Map<String, String> fields, byte[] photoBmp, byte[] fingerprint,
            CardCore core) {
        this.kind = kind;
        this.record = record;
        this.fields = fields;
        this.photoBmp = photoBmp;
        this.fingerprint = fingerprint;
        this.core = core;
    }

    static Card fromRecord(byte[] record, byte[] photoBmp, byte[] fingerprint, CardCore core) {
        ByteBuffer bytes = ByteBuffer.wrap(record).order(ByteOrder.LITTLE_ENDIAN);
        CardKind kind = CardKind.of(bytes.getInt(RecordLayout.KIND_OFFSET));
        Map<String, String> fields = new LinkedHashMap<>();
        for (Field field : RecordLayout.fieldsOf(kind)) {
            if (field.inRecord()) {
                fields.put(field.key(), Ucs2.displayText(record, field.recordOffset(), field.recordSize()));
            }
        }
        return new Card(kind, record, Collections.unmodifiableMap(fields), photoBmp, fingerprint, core);
    }

    /** A card of {@code kind} whose record holds the given field texts and nothing else. */
    static Card fromFields(CardKind kind, Map<String, String> texts, CardCore core) {
        byte[] record = new byte[RecordLayout.RECORD_SIZE];
        ByteBuffer.wrap(record).order(ByteOrder.LITTLE_ENDIAN).putInt(RecordLayout.KIND_OFFSET, kind.code());
        for (Map.Entry<String, String> text : texts.entrySet()) {
            int status = core.setField(record, text.getKey(), text.getValue());
            if (status != Status.OK) {
                throw new IllegalArgumentException(kind.label() + " has no field '" + text.getKey() + "' that holds '"
                        + text.getValue() + "' (status " + status + ")");
            }
        }
        return fromRecord(record, new byte[0], new byte[0], core);
    }

    /**
     * The kind of card.
     *
     * @return the kind
     */
    public CardKind kind() {
        return kind;
    }

    /**
     * Every field of the card's kind, in the order of the card's text, under the keys of {@code
     * velk-read --json}.
     *
     * <ul>
     *   <li>resident identity card: {@code name, gender, nation, birth_date, address, id_number,
     *       authority, valid_from, valid_until, trailer}
     *   <li>residence permit: {@code name, gender, reserved1, birth_date, address, id_number,
     *       authority, valid_from, valid_until, pass_number, issue_count, reserved2, card_type,
     *       reserved3}
     *   <li>permanent residence card: {@code latin_name, gender, card_number, nationality,
     *       chinese_name, valid_from, valid_until, birth_date, card_version, authority_code,
     *       card_type, reserved}
     *   <li>its second layout: {@code name, gender, field1, block1, card_number, field2, block2,
     *       field3, field4, code, card_type, previous_number}
     * </ul>
     *
     * @return an unmodifiable map from key to text
     */
    public Map<String, String> fields() {
        return fields;
    }

    /**
     * One field of the card's kind.
     *
     * @param key a key of {@link #fields()}, for example {@code "address"}
     * @return its text, trailing fill removed
     * @throws IllegalArgumentException when the card's kind has no such field
     */
    public String field(String key) {
        String text = fields.get(key);
        if (text == null) {
            throw new IllegalArgumentException(kind.label() + " has no field '" + key + "'");
        }
        return text;
    }

    /**
     * The holder's name in Chinese characters.
     *
     * @return the {@code chinese_name} of a permanent residence card, otherwise {@code name}
     */
    public String name() {
        return field(kind == CardKind.PERMANENT_RESIDENCE ? "chinese_name" : "name");
    }

    /**
     * The card's number: the identity number of a resident identity card or a residence permit,
     * the card number of a permanent residence card.
     *
     * @return the number
     */
    public String number() {
        return field(kind == CardKind.RESIDENT_ID || kind == CardKind.RESIDENCE_PERMIT ? "id_number" : "card_number");
    }

    /**
     * The holder's gender as text: {@code 男}, {@code 女}, {@code 未知} or {@code 未说明}.
     *
     * @return the gender
     */
    public String gender() {
        return field("gender");
    }

    /**
     * The holder's ethnic group, on a resident identity card.
     *
     * @return the group's name, for example {@code 汉}; empty for other kinds of card
     */
    public Optional<String> ethnicGroup() {
        return Optional.ofNullable(fields.get("nation"));
    }

    /**
     * The holder's date of birth; on the second permanent-residence layout, which has no such
     * field, the date its card number holds (characters 7 to 14).
     *
     * @return the date; empty when it is not a calendar date
     */
    public Optional<LocalDate> birthDate() {
        return date(0).date;
    }

    /**
     * The first day of the card's validity; on the second permanent-residence layout the first
     * eight characters of its {@code block2}.
     *
     * @return the date; empty when it is not a calendar date
     */
    public Optional<LocalDate> validFrom() {
        return date(1).date;
    }

    /**
     * The last day of the card's validity; on the second permanent-residence layout characters 9
     * to 16 of its {@code block2}.
     *
     * @return the date; empty for a long-term card ({@link #isLongTerm()}) or when it is not a
     *     calendar date
     */
    public Optional<LocalDate> validUntil() {
        return date(2).date;
    }

    /**
     * Whether the card never expires: a resident identity card whose end date reads {@value
     * #LONG_TERM}.
     *
     * @return {@code true} for a long-term card
     */
    public boolean isLongTerm() {
        return date(2).longTerm;
    }

    private CardCore.CardDate date(int which) {
        return core.date(record, which);
    }

    /**
     * The label of a field of the card's kind, as the card prints it or in English.
     *
     * @param key a key of {@link #fields()}, for example {@code "id_number"}
     * @param language {@link Language#CHINESE} ({@code 公民身份号码}) or {@link Language#ENGLISH}
     *     ({@code Identity number})
     * @return the label
     * @throws IllegalArgumentException when the card's kind has no such field
     */
    public String label(String key, Language language) {
        String label = core.fieldLabel(kind, Objects.requireNonNull(key, "key"), language.number());
        if (label == null) {
            throw new IllegalArgumentException(kind.label() + " has no field '" + key + "'");
        }
        return label;
    }

    /**
     * The name of the card's kind in a language.
     *
     * @param language {@link Language#CHINESE} ({@code 居民身份证}, ...) or {@link Language#ENGLISH}
     *     ({@code Resident identity card}, ...)
     * @return the name
     */
    public String kindLabel(Language language) {
        return core.kindName(kind, language.number());
    }

    /**
     * Where today falls in the card's validity, by this computer's clock.
     *
     * @return the validity today
     */
    public Validity validity() {
        return validity(LocalDate.now());
    }

    /**
     * Where a day falls in the card's validity.
     *
     * @param today the day to judge the card on
     * @return the validity on that day
     */
    public Validity validity(LocalDate today) {
        return core.validity(record, Objects.requireNonNull(today, "today"));
    }

    /**
     * The card today, by this computer's clock, in one word.
     *
     * @return the verdict today
     */
    public Verdict verdict() {
        return verdict(LocalDate.now());
    }

    /**
     * The card on a day in one word: valid (and every check holds), expired, not yet valid, a
     * check failed, or its validity unknown.
     *
     * @param today the day to judge the card on
     * @return the verdict on that day
     */
    public Verdict verdict(LocalDate today) {
        return core.verdict(record, Objects.requireNonNull(today, "today"));
    }

    /**
     * The tools' advisory checks of the card, judged today by this computer's clock.
     *
     * @return every check by its key, in the tools' order: {@code number_check}, {@code
     *     previous_number_check}, {@code birth_date}, {@code gender}, {@code region}, {@code
     *     validity}
     */
    public Map<String, Check> checks() {
        return checks(LocalDate.now());
    }

    /**
     * The tools' advisory checks of the card, judged on a given day.
     *
     * @param today the day to judge the card on (birth dates after it fail, validity is judged
     *     on it)
     * @return every check by its key, in the tools' order
     */
    public Map<String, Check> checks(LocalDate today) {
        Objects.requireNonNull(today, "today");
        DayChecks last = lastChecks;
        if (last == null || !last.day.equals(today)) {
            last = new DayChecks(today, Collections.unmodifiableMap(core.checks(record, today)));
            lastChecks = last;
        }
        return last.checks;
    }

    /**
     * The photo as a 102 x 126, 24-bit BMP file image, as the library assembles it.
     *
     * @return a copy of its 38862 bytes; empty for a card decoded from a text block alone
     */
    public byte[] photoBmp() {
        return photoBmp.clone();
    }

    /**
     * The fingerprint data, as the reader returns it.
     *
     * @return a copy of the data; empty unless the card was read with {@link
     *     ReadMode#WITH_FINGERPRINT}
     */
    public byte[] fingerprint() {
        return fingerprint.clone();
    }

    /**
     * The decoded record as the library writes it, for applications that slice it themselves.
     *
     * @return a copy of its 1072 bytes
     */
    public byte[] record() {
        return record.clone();
    }

    /**
     * The card as the JSON object that {@code velk-read --json} prints for it, judged today by
     * this computer's clock.
     *
     * @return indented JSON text, ending in a line break
     */
    public String toJson() {
        return toJson(LocalDate.now());
    }

    /**
     * The card as the JSON object that {@code velk-read --json --today DAY} prints for it: kind,
     * status, fields, ISO dates ({@code null} for long-term and for text that is no date),
     * validity and checks.
     *
     * @param today the day to judge the card on
     * @return indented JSON text, ending in a line break
     */
    public String toJson(LocalDate today) {
        return core.json(record, Objects.requireNonNull(today, "today"), null, false);
    }

    /**
     * Part of the card, masked or not, as JSON: what {@code velk-read --json --today DAY --fields
     * ITEMS [--mask]} prints, and what velk-serve hands out under a policy. Kind, status and day
     * always; of the rest only the items listed. Masking keeps the first 6 and last 4 characters
     * of a number, the first character of a name, the first 6 of an address, and masks or
     * withholds what would rebuild them (the birth date, the checks' details).
     *
     * @param today the day to judge the card on
     * @param items field keys and parts: {@code "name"}, {@code "id_number"}, {@code "dates"},
     *     {@code "validity"}, {@code "checks"}, {@code "age"}, {@code "adult"}, ...
     * @param mask whether to mask numbers, names and addresses
     * @return indented JSON text, ending in a line break
     * @throws IllegalArgumentException for an unknown or empty item
     */
    public String toJson(LocalDate today, List<String> items, boolean mask) {
        Objects.requireNonNull(items, "items");
        return core.json(record, Objects.requireNonNull(today, "today"), String.join(",", items), mask);
    }

    /**
     * The card's kind only: the holder's data stays out of logs.
     *
     * @return for example {@code "Resident identity card"}
     */
    @Override
    public String toString() {
        return kind.label();
    }
}
