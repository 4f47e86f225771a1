"""The binding's record layout is the C++ field table's, field for field."""

import velkdecompose as velk


def test_sizes_match_the_generated_layout(card_fields):
    assert (velk.TEXT_BLOCK_SIZE, velk.RECORD_SIZE, velk.PHOTO_BMP_SIZE) == (
        card_fields["text_block_size"], card_fields["record_size"],
        card_fields["photo_bmp_size"])
    assert card_fields["kind_offset"] == 0


def test_every_kind_and_record_field_matches_the_generated_layout(card_fields):
    generated = {
        kind["kind"]: (kind["key"], kind["label"], kind["sub_record_offset"],
                       kind["sub_record_size"],
                       [(f["key"], f["record_offset"], f["record_size"])
                        for f in kind["fields"] if f["record_size"] != 0])
        for kind in card_fields["kinds"]
    }
    ours = {
        int(kind): (layout.key, layout.label, layout.offset, layout.size,
                    [tuple(f) for f in layout.fields])
        for kind, layout in velk.KIND_LAYOUTS.items()
    }
    assert ours == generated


def test_fields_stay_inside_their_sub_record():
    for layout in velk.KIND_LAYOUTS.values():
        end = layout.offset
        for field in layout.fields:
            assert field.offset == end, field  # no gaps, no overlaps
            end += field.size
        assert end == layout.offset + layout.size
