package org.velkdecompose;

import static org.velkdecompose.Field.Role.GENDER;
import static org.velkdecompose.Field.Role.LINK;
import static org.velkdecompose.Field.Role.NATION;
import static org.velkdecompose.Field.Role.PREVIOUS_NUMBER;
import static org.velkdecompose.Field.Role.TEXT;

import java.util.List;

/**
 * The layouts of the text block and of the decoded record, as the library's header declares
 * them. The tests hold this table against the one generated from the library's own field table.
 */
final class RecordLayout {
    static final int TEXT_BLOCK_SIZE = 256;
    static final int RECORD_SIZE = 1072;
    static final int PHOTO_BMP_SIZE = 38862;
    static final int FINGERPRINT_SIZE = 1024;
    static final int KIND_OFFSET = 0;
    static final int TYPE_LETTER_OFFSET = 248;

    private static final List<Field> RESIDENT_ID = List.of(
            new Field("name", "Name", TEXT, 0, 30, 4, 30),
            new Field("gender", "Gender", GENDER, 30, 2, 34, 6),
            new Field("nation", "Ethnic group", NATION, 32, 4, 40, 8),
            new Field("birth_date", "Date of birth", TEXT, 36, 16, 48, 16),
            new Field("address", "Address", TEXT, 52, 70, 64, 70),
            new Field("id_number", "Identity number", TEXT, 122, 36, 134, 36),
            new Field("authority", "Issuing authority", TEXT, 158, 30, 170, 30),
            new Field("valid_from", "Valid from", TEXT, 188, 16, 200, 16),
            new Field("valid_until", "Valid until", TEXT, 204, 16, 216, 16),
            new Field("trailer", "Trailer", TEXT, 220, 36, 232, 36));

    private static final List<Field> RESIDENCE_PERMIT = List.of(
            new Field("name", "Name", TEXT, 0, 30, 268, 30),
            new Field("gender", "Gender", GENDER, 30, 2, 298, 6),
            new Field("reserved1", "Reserved", TEXT, 32, 4, 304, 4),
            new Field("birth_date", "Date of birth", TEXT, 36, 16, 308, 16),
            new Field("address", "Address", TEXT, 52, 70, 324, 70),
            new Field("id_number", "Identity number", TEXT, 122, 36, 394, 36),
            new Field("authority", "Issuing authority", TEXT, 158, 30, 430, 30),
            new Field("valid_from", "Valid from", TEXT, 188, 16, 460, 16),
            new Field("valid_until", "Valid until", TEXT, 204, 16, 476, 16),
            new Field("pass_number", "Pass number", TEXT, 220, 18, 492, 18),
            new Field("issue_count", "Issue count", TEXT, 238, 4, 510, 4),
            new Field("reserved2", "Reserved", TEXT, 242, 6, 514, 6),
            new Field("card_type", "Card type", TEXT, 248, 2, 520, 2),
            new Field("reserved3", "Reserved", TEXT, 250, 6, 522, 6));

    private static final List<Field> PERMANENT_RESIDENCE = List.of(
            new Field("latin_name", "Name (Latin)", TEXT, 0, 120, 528, 120),
            new Field("gender", "Gender", GENDER, 120, 2, 648, 6),
            new Field("card_number", "Card number", TEXT, 122, 30, 654, 30),
            new Field("nationality", "Nationality", TEXT, 152, 6, 684, 6),
            new Field("chinese_name", "Name (Chinese)", TEXT, 158, 30, 690, 30),
            new Field("valid_from", "Valid from", TEXT, 188, 16, 720, 16),
            new Field("valid_until", "Valid until", TEXT, 204, 16, 736, 16),
            new Field("birth_date", "Date of birth", TEXT, 220, 16, 752, 16),
            new Field("card_version", "Card version", TEXT, 236, 4, 768, 4),
            new Field("authority_code", "Issuing authority code", TEXT, 240, 8, 772, 8),
            new Field("card_type", "Card type", TEXT, 248, 2, 780, 2),
            new Field("reserved", "Reserved", TEXT, 250, 6, 782, 6));

    private static final List<Field> PERMANENT_RESIDENCE_V2 = List.of(
            new Field("name", "Name", TEXT, 0, 30, 788, 30),
            new Field("gender", "Gender", GENDER, 30, 2, 818, 6),
            new Field("field1", "Field 1", TEXT, 32, 4, 824, 4),
            new Field("block1", "Block 1", TEXT, 36, 86, 828, 86),
            new Field("card_number", "Card number", TEXT, 122, 36, 914, 36),
            new Field("field2", "Field 2", TEXT, 158, 30, 950, 30),
            new Field("block2", "Block 2", TEXT, 188, 48, 980, 48),
            new Field("field3", "Field 3", TEXT, 236, 4, 1028, 4),
            new Field("field4", "Field 4", TEXT, 240, 2, 1032, 2),
            new Field("code", "Code", TEXT, 242, 6, 1034, 6),
            new Field("card_type", "Card type", TEXT, 248, 2, 1040, 2),
            new Field("link", "Link", LINK, 250, 6, 0, 0),
            new Field("previous_number", "Previous card number", PREVIOUS_NUMBER, 0, 0, 1042, 30));

    private RecordLayout() {}

    /** The fields of a kind in text block order. */
    static List<Field> fieldsOf(CardKind kind) {
        switch (kind) {
            case RESIDENT_ID:
                return RESIDENT_ID;
            case RESIDENCE_PERMIT:
                return RESIDENCE_PERMIT;
            case PERMANENT_RESIDENCE:
                return PERMANENT_RESIDENCE;
            default:
                return PERMANENT_RESIDENCE_V2;
        }
    }

    /** Where the sub-record of a kind begins in the record. */
    static int subRecordOffset(CardKind kind) {
        switch (kind) {
            case RESIDENT_ID:
                return 4;
            case RESIDENCE_PERMIT:
                return 268;
            case PERMANENT_RESIDENCE:
                return 528;
            default:
                return 788;
        }
    }

    /** The size of the sub-record of a kind. */
    static int subRecordSize(CardKind kind) {
        return kind == CardKind.PERMANENT_RESIDENCE_V2
                ? RECORD_SIZE - subRecordOffset(kind)
                : subRecordOffset(CardKind.of(kind.code() + 1)) - subRecordOffset(kind);
    }
}
