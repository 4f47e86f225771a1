package org.velkdecompose;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.time.DateTimeException;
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

    private Card(CardKind kind, byte[] record, Map<String, String> fields, byte[] photoBmp, byte[] fingerprint) {
        this.kind = kind;
        this.record = record;
        this.fields = fields;
        this.photoBmp = photoBmp;
        this.fingerprint = fingerprint;
    }

    static Card fromRecord(byte[] record, byte[] photoBmp, byte[] fingerprint) {
        ByteBuffer bytes = ByteBuffer.wrap(record).order(ByteOrder.LITTLE_ENDIAN);
        CardKind kind = CardKind.of(bytes.getInt(RecordLayout.KIND_OFFSET));
        Map<String, String> fields = new LinkedHashMap<>();
        for (Field field : RecordLayout.fieldsOf(kind)) {
            if (field.inRecord()) {
                fields.put(field.key(), Ucs2.displayText(record, field.recordOffset(), field.recordSize()));
            }
        }
        return new Card(kind, record, Collections.unmodifiableMap(fields), photoBmp, fingerprint);
    }

    /** A card of {@code kind} whose record holds the given field texts and nothing else. */
    static Card fromFields(CardKind kind, Map<String, String> texts) {
        byte[] record = new byte[RecordLayout.RECORD_SIZE];
        ByteBuffer.wrap(record).order(ByteOrder.LITTLE_ENDIAN).putInt(RecordLayout.KIND_OFFSET, kind.code());
        for (Map.Entry<String, String> text : texts.entrySet()) {
            Field field = RecordLayout.fieldsOf(kind).stream()
                    .filter(candidate -> candidate.key().equals(text.getKey()) && candidate.inRecord())
                    .findFirst()
                    .orElseThrow(() -> new IllegalArgumentException(
                            kind.label() + " has no field '" + text.getKey() + "'"));
            byte[] bytes = text.getValue().getBytes(StandardCharsets.UTF_16LE);
            if (bytes.length > field.recordSize()) {
                throw new IllegalArgumentException(
                        "'" + text.getValue() + "' is too long for field '" + field.key() + "'");
            }
            System.arraycopy(bytes, 0, record, field.recordOffset(), bytes.length);
        }
        return fromRecord(record, new byte[0], new byte[0]);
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

    private CardChecks.CardDate date(int which) {
        return CardChecks.dates(this).get(which);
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
        return CardChecks.validity(this, Objects.requireNonNull(today, "today"));
    }

    /**
     * The tools' advisory checks of the card, judged today by this computer's clock.
     *
     * @return every check in the tools' order: {@code number_check}, {@code
     *     previous_number_check}, {@code birth_date}, {@code gender}, {@code region}, {@code
     *     validity}
     */
    public List<Check> checks() {
        return checks(LocalDate.now());
    }

    /**
     * The tools' advisory checks of the card, judged on a given day.
     *
     * @param today the day to judge the card on (birth dates after it fail, validity is judged
     *     on it)
     * @return every check in the tools' order
     */
    public List<Check> checks(LocalDate today) {
        return Collections.unmodifiableList(CardChecks.check(this, Objects.requireNonNull(today, "today")));
    }

    static Optional<LocalDate> parseDate(String text) {
        if (text.length() != 8 || !text.chars().allMatch(ch -> ch >= '0' && ch <= '9') || text.startsWith("0000")) {
            return Optional.empty();
        }
        try {
            return Optional.of(LocalDate.of(Integer.parseInt(text.substring(0, 4)),
                    Integer.parseInt(text.substring(4, 6)), Integer.parseInt(text.substring(6, 8))));
        } catch (DateTimeException notADate) {
            return Optional.empty();
        }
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
        Objects.requireNonNull(today, "today");
        Map<String, Object> json = new LinkedHashMap<>();
        json.put("kind", kind.code());
        json.put("kind_key", kind.key());
        json.put("kind_name", kind.label());
        json.put("status", Status.OK);
        json.put("status_text", Status.meaning(Status.OK));
        json.put("fields", fields);
        json.put("today", today.toString());
        Map<String, Object> dates = new LinkedHashMap<>();
        for (CardChecks.CardDate date : CardChecks.dates(this)) {
            dates.put(date.key, date.date.map(LocalDate::toString).orElse(null));
        }
        json.put("dates", dates);
        json.put("validity", validityJson(validity(today)));
        Map<String, Object> checks = new LinkedHashMap<>();
        for (Check check : checks(today)) {
            Map<String, Object> result = new LinkedHashMap<>();
            result.put("result", check.outcome().key());
            result.put("reason", check.reason());
            result.put("code", check.code());
            result.put("params", check.params());
            checks.put(check.key(), result);
        }
        json.put("checks", checks);
        return JsonWriter.write(json);
    }

    private static Map<String, Object> validityJson(Validity validity) {
        Map<String, Object> json = new LinkedHashMap<>();
        json.put("state", validity.state().key());
        Object days = validity.days().isPresent() ? (Object) validity.days().getAsLong() : null;
        switch (validity.state()) {
            case VALID:
                json.put("days_left", days);
                break;
            case EXPIRED:
                json.put("days_past", days);
                break;
            case NOT_YET_VALID:
                json.put("days_until_start", days);
                break;
            default:
                break;
        }
        return json;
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
