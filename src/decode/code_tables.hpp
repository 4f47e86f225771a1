// Gender and ethnic-group text, as the UCS-2 bytes copied into a record.
#ifndef VELK_DECODE_CODE_TABLES_HPP
#define VELK_DECODE_CODE_TABLES_HPP

#include <cstddef>
#include <cstdint>

namespace velk::decode {

// A table entry at the full width of its record field: the text as
// little-endian UCS-2, zero characters after a shorter text.
template <std::size_t Chars> struct FieldText {
    // Two bytes per character, with no length and no guaranteed terminator: a text that uses all
    // Chars characters, such as the four of entry 29 in the nation table, fills the array to its
    // last byte.
    std::uint8_t bytes[Chars * 2];
};

// N is deduced from the literal and counts its closing zero, so a two-character name arrives with
// N = 3. Chars can't be deduced and has to be named by the caller.
template <std::size_t Chars, std::size_t N>
constexpr FieldText<Chars> field_text(const char16_t (&text)[N])
{
    static_assert(N - 1 <= Chars, "entry wider than its field");
    // Zeroing first supplies the padding: a one-character nation name sets bytes 0 and 1 and
    // leaves 2 to 7 zero, so copying the whole entry overwrites the whole field in the record.
    FieldText<Chars> entry{};
    // Stops before the literal's closing zero, which need not fit in the entry.
    for (std::size_t i = 0; i + 1 < N; ++i) {
        // Low byte first, whatever the byte order of the compiling machine: U+7537 is stored as
        // 0x37, 0x75.
        entry.bytes[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFFu);
        entry.bytes[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return entry;
}

// Also fixes the record layout: cardInfoDecode copies 2 * 3 = 6 bytes per gender entry, and its
// static_asserts require the next field to start right there.
constexpr std::size_t kGenderChars = 3;
constexpr std::size_t kNationChars = 4;
// Upper limit for the nation codes accepted by nation_index, so it must match the number of filled
// entries; a missing initialiser would compile as an all-zero name.
constexpr std::size_t kNationCount = 56;

// Indexed by gender code "0" to "3"; code "9" shares entry 3.
constexpr FieldText<kGenderChars> kGenderTable[] = {
    field_text<kGenderChars>(u"未知"),
    field_text<kGenderChars>(u"男"),
    field_text<kGenderChars>(u"女"),
    field_text<kGenderChars>(u"未说明"),
};

// Entry k-1 names the ethnic group of nation code k, 01 to 56.
constexpr FieldText<kNationChars> kNationTable[kNationCount] = {
    field_text<kNationChars>(u"汉"),       field_text<kNationChars>(u"蒙古"),
    field_text<kNationChars>(u"回"),       field_text<kNationChars>(u"藏"),
    field_text<kNationChars>(u"维吾尔"),   field_text<kNationChars>(u"苗"),
    field_text<kNationChars>(u"彝"),       field_text<kNationChars>(u"壮"),
    field_text<kNationChars>(u"布依"),     field_text<kNationChars>(u"朝鲜"),
    field_text<kNationChars>(u"满"),       field_text<kNationChars>(u"侗"),
    field_text<kNationChars>(u"瑶"),       field_text<kNationChars>(u"白"),
    field_text<kNationChars>(u"土家"),     field_text<kNationChars>(u"哈尼"),
    field_text<kNationChars>(u"哈萨克"),   field_text<kNationChars>(u"傣"),
    field_text<kNationChars>(u"黎"),       field_text<kNationChars>(u"傈僳"),
    field_text<kNationChars>(u"佤"),       field_text<kNationChars>(u"畲"),
    field_text<kNationChars>(u"高山"),     field_text<kNationChars>(u"拉祜"),
    field_text<kNationChars>(u"水"),       field_text<kNationChars>(u"东乡"),
    field_text<kNationChars>(u"纳西"),     field_text<kNationChars>(u"景颇"),
    field_text<kNationChars>(u"柯尔克孜"), field_text<kNationChars>(u"土"),
    field_text<kNationChars>(u"达斡尔"),   field_text<kNationChars>(u"仫佬"),
    field_text<kNationChars>(u"羌"),       field_text<kNationChars>(u"布朗"),
    field_text<kNationChars>(u"撒拉"),     field_text<kNationChars>(u"毛南"),
    field_text<kNationChars>(u"仡佬"),     field_text<kNationChars>(u"锡伯"),
    field_text<kNationChars>(u"阿昌"),     field_text<kNationChars>(u"普米"),
    field_text<kNationChars>(u"塔吉克"),   field_text<kNationChars>(u"怒"),
    field_text<kNationChars>(u"乌孜别克"), field_text<kNationChars>(u"俄罗斯"),
    field_text<kNationChars>(u"鄂温克"),   field_text<kNationChars>(u"德昂"),
    field_text<kNationChars>(u"保安"),     field_text<kNationChars>(u"裕固"),
    field_text<kNationChars>(u"京"),       field_text<kNationChars>(u"塔塔尔"),
    field_text<kNationChars>(u"独龙"),     field_text<kNationChars>(u"鄂伦春"),
    field_text<kNationChars>(u"赫哲"),     field_text<kNationChars>(u"门巴"),
    field_text<kNationChars>(u"珞巴"),     field_text<kNationChars>(u"基诺"),
};

} // namespace velk::decode

#endif
