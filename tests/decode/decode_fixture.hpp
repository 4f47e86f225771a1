// Helpers shared by the text decoder tests.
#ifndef VELK_TESTS_DECODE_FIXTURE_HPP
#define VELK_TESTS_DECODE_FIXTURE_HPP

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "VelkDecompose.h"
#include "card_fields.hpp"
#include "text_block_builder.hpp"
#include "ucs2_utf8.hpp"

namespace velk::test {

using Bytes = std::vector<std::uint8_t>;
using RecordBytes = std::array<std::uint8_t, sizeof(CardRecord)>;

inline RecordBytes bytes_of(const CardRecord &record)
{
    RecordBytes out;
    std::memcpy(out.data(), &record, sizeof record);
    return out;
}

// A record full of a marker byte, to see what the decoder writes.
inline CardRecord stained_record(std::uint8_t stain = 0xA5)
{
    CardRecord record;
    std::memset(&record, stain, sizeof record);
    return record;
}

inline Bytes record_range(const CardRecord &record, std::size_t at, std::size_t size)
{
    const auto *base = reinterpret_cast<const std::uint8_t *>(&record);
    return Bytes(base + at, base + at + size);
}

inline Bytes text_range(const support::TextBlock &text, std::size_t at, std::size_t size)
{
    return Bytes(text.begin() + static_cast<std::ptrdiff_t>(at),
                 text.begin() + static_cast<std::ptrdiff_t>(at + size));
}

// UCS-2 bytes of `utf8`, zero characters up to `width` characters.
inline Bytes ucs2_field(const std::string &utf8, std::size_t width)
{
    std::u16string chars = support::ucs2_from_utf8(utf8);
    chars.resize(width, u'\0');
    Bytes out;
    for (char16_t ch : chars) {
        out.push_back(static_cast<std::uint8_t>(ch & 0xFF));
        out.push_back(static_cast<std::uint8_t>(ch >> 8));
    }
    return out;
}

using support::RecordRange;
using support::sub_record_of;

// A valid card of each kind with every field set to distinct text.
inline support::TextBlockBuilder sample_card(CardKind kind)
{
    support::TextBlockBuilder card(kind);
    switch (kind) {
    case VELK_KIND_RESIDENT_ID:
        card.set("name", "王小明")
            .set("gender", "1")
            .set("nation", "01")
            .set("birth_date", "19850412")
            .set("address", "北京市海淀区中关村大街27号")
            .set("id_number", "11010819850412001X")
            .set("authority", "北京市公安局海淀分局")
            .set("valid_from", "20150601")
            .set("valid_until", "20350601")
            .set("trailer", "tail");
        break;
    case VELK_KIND_RESIDENCE_PERMIT:
        card.set("name", "陈美玲")
            .set("gender", "2")
            .set("reserved1", "r1")
            .set("birth_date", "19920230")
            .set("address", "广东省深圳市南山区科技园")
            .set("id_number", "810000199202300027")
            .set("authority", "深圳市公安局")
            .set("valid_from", "20200101")
            .set("valid_until", "20250101")
            .set("pass_number", "H01234567")
            .set("issue_count", "02")
            .set("reserved2", "abc")
            .set("reserved3", "xyz");
        break;
    case VELK_KIND_PERMANENT_RESIDENCE:
        card.set("latin_name", "SMITH, JOHN ANDREW")
            .set("gender", "1")
            .set("card_number", "USA110075060158")
            .set("nationality", "USA")
            .set("chinese_name", "史密斯")
            .set("valid_from", "20160315")
            .set("valid_until", "20260315")
            .set("birth_date", "19750601")
            .set("card_version", "01")
            .set("authority_code", "1500");
        break;
    case VELK_KIND_PERMANENT_RESIDENCE_V2:
        card.set("name", "李安娜")
            .set("gender", "2")
            .set("field1", "f1")
            .set("block1", "block one text")
            .set("card_number", "912345678ABCDEFGH0")
            .set("field2", "field two")
            .set("block2", "block two text")
            .set("field3", "f3")
            .set("field4", "4")
            .set("code", "USA")
            .set("link", "XY7");
        break;
    }
    return card;
}

inline const char *const kAllKindsNames[] = {"", "ResidentId", "ResidencePermit",
                                             "PermanentResidence", "PermanentResidenceV2"};

} // namespace velk::test

#endif
