package org.velkdecompose;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import org.json.JSONArray;
import org.json.JSONObject;
import org.junit.jupiter.api.Test;

/** The binding's record layout is the one generated from the library's field table, field for field. */
class LayoutTest {
    @Test
    void sizesAndOffsetsOfTheRecord() throws Exception {
        JSONObject layout = generated();
        assertEquals(layout.getInt("record_size"), RecordLayout.RECORD_SIZE);
        assertEquals(layout.getInt("text_block_size"), RecordLayout.TEXT_BLOCK_SIZE);
        assertEquals(layout.getInt("photo_bmp_size"), RecordLayout.PHOTO_BMP_SIZE);
        assertEquals(layout.getInt("kind_offset"), RecordLayout.KIND_OFFSET);
        assertEquals(layout.getInt("type_letter_offset"), RecordLayout.TYPE_LETTER_OFFSET);
    }

    @Test
    void everyKindAndEveryField() throws Exception {
        JSONArray kinds = generated().getJSONArray("kinds");
        List<String> expected = new ArrayList<>();
        List<String> ours = new ArrayList<>();
        for (int i = 0; i < kinds.length(); i++) {
            JSONObject kind = kinds.getJSONObject(i);
            expected.add(kind.getInt("kind") + " " + kind.getString("key") + " " + kind.getString("label") + " @"
                    + kind.getInt("sub_record_offset") + "+" + kind.getInt("sub_record_size"));
            JSONArray fields = kind.getJSONArray("fields");
            for (int k = 0; k < fields.length(); k++) {
                JSONObject field = fields.getJSONObject(k);
                expected.add("  " + field.getString("key") + " '" + field.getString("label") + "' "
                        + field.getString("role") + " text " + field.getInt("text_offset") + "+"
                        + field.getInt("text_size") + " record " + field.getInt("record_offset") + "+"
                        + field.getInt("record_size"));
            }
        }
        for (CardKind kind : CardKind.values()) {
            ours.add(kind.code() + " " + kind.key() + " " + kind.label() + " @" + RecordLayout.subRecordOffset(kind)
                    + "+" + RecordLayout.subRecordSize(kind));
            for (Field field : RecordLayout.fieldsOf(kind)) {
                ours.add("  " + field.key() + " '" + field.label() + "' " + field.role().name().toLowerCase(Locale.ROOT)
                        + " text " + field.textOffset() + "+" + field.textSize() + " record "
                        + field.recordOffset() + "+" + field.recordSize());
            }
        }
        assertEquals(String.join("\n", expected), String.join("\n", ours));
    }

    private static JSONObject generated() throws Exception {
        return new JSONObject(Files.readString(TestBuild.CARD_FIELDS, StandardCharsets.UTF_8));
    }
}
