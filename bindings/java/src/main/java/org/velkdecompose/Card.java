package org.velkdecompose;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.time.DateTimeException;
import java.time.LocalDate;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.Map;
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
        CardKind kind = CardKind.of(ByteBuffer.wrap(record).order(ByteOrder.LITTLE_ENDIAN).getInt(RecordLayout.KIND_OFFSET));
        Map<String, String> fields = new LinkedHashMap<>();
        for (Field field : RecordLayout.fieldsOf(kind)) {
            if (field.inRecord()) {
                fields.put(field.key(), Ucs2.displayText(record, field.recordOffset(), field.recordSize()));
            }
        }
        return new Card(kind, record, Collections.unmodifiableMap(fields), photoBmp, fingerprint);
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
     * The holder's date of birth.
     *
     * @return the date; empty when the card's kind has no such field or it is not a calendar date
     */
    public Optional<LocalDate> birthDate() {
        return Optional.ofNullable(fields.get("birth_date")).flatMap(Card::parseDate);
    }

    /**
     * The first day of the card's validity.
     *
     * @return the date; empty when it is not a calendar date
     */
    public Optional<LocalDate> validFrom() {
        return parseDate(validityText(0));
    }

    /**
     * The last day of the card's validity.
     *
     * @return the date; empty for a long-term card ({@link #isLongTerm()}) or when it is not a
     *     calendar date
     */
    public Optional<LocalDate> validUntil() {
        return parseDate(validityText(1));
    }

    /**
     * Whether the card never expires: a resident identity card whose end date reads {@value
     * #LONG_TERM}.
     *
     * @return {@code true} for a long-term card
     */
    public boolean isLongTerm() {
        return kind == CardKind.RESIDENT_ID && LONG_TERM.equals(validityText(1));
    }

    // The second permanent-residence layout holds both dates in one block.
    private String validityText(int which) {
        if (kind != CardKind.PERMANENT_RESIDENCE_V2) {
            return field(which == 0 ? "valid_from" : "valid_until");
        }
        String block = field("block2");
        int begin = 8 * which;
        return block.length() >= begin + 8 ? block.substring(begin, begin + 8) : "";
    }

    static Optional<LocalDate> parseDate(String text) {
        if (text.length() != 8 || !text.chars().allMatch(ch -> ch >= '0' && ch <= '9')) {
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
     * The card as the JSON object that {@code velk-read --json} prints for it.
     *
     * @return indented JSON text, ending in a line break
     */
    public String toJson() {
        Map<String, Object> json = new LinkedHashMap<>();
        json.put("kind", kind.code());
        json.put("kind_key", kind.key());
        json.put("kind_name", kind.label());
        json.put("status", Status.OK);
        json.put("status_text", Status.meaning(Status.OK));
        json.put("fields", fields);
        return JsonWriter.write(json);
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
