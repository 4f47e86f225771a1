/*
 * Finds the Chinese names of card fields and kinds in fixed tables. A field is looked up by kind
 * first, because one layout uses some of the common keys for other things, and then in the common
 * table. The pointers handed out are to string literals, so they stay good and are not to be
 * freed.
 */
#include "card_labels.hpp"

namespace velk::card {
namespace {

struct Label {
    const char *key;
    const char *chinese;
};

// What the card itself prints beside each field, where it prints one.
constexpr Label kFieldLabels[] = {
    {"name", "姓名"},
    {"gender", "性别"},
    {"nation", "民族"},
    {"birth_date", "出生日期"},
    {"address", "住址"},
    {"id_number", "公民身份号码"},
    {"authority", "签发机关"},
    {"valid_from", "有效期限起始日期"},
    {"valid_until", "有效期限截止日期"},
    {"trailer", "尾部数据"},
    {"reserved1", "保留字段 1"},
    {"pass_number", "通行证号码"},
    {"issue_count", "签发次数"},
    {"reserved2", "保留字段 2"},
    {"card_type", "证件类型标识"},
    {"reserved3", "保留字段 3"},
    {"latin_name", "英文姓名"},
    {"card_number", "证件号码"},
    {"nationality", "国籍"},
    {"chinese_name", "中文姓名"},
    {"card_version", "证件版本号"},
    {"authority_code", "签发机关代码"},
    {"reserved", "保留字段"},
    {"previous_number", "旧证件号码"},
};

// The second permanent-residence layout names some keys differently.
constexpr Label kSecondLayoutLabels[] = {
    {"name", "中文姓名"},     {"field1", "备用字段 1"}, {"block1", "英文姓名"},
    {"field2", "签发机关"},   {"block2", "有效期限"},   {"field3", "证件版本号"},
    {"field4", "备用字段 4"}, {"code", "国籍"},
};

// Compares the text, not the pointers, and stops at the first match; null tells the caller to look
// elsewhere or give up.
template <std::size_t N> const char *find(const Label (&labels)[N], std::string_view key)
{
    for (const Label &label : labels)
        if (key == label.key)
            return label.chinese;
    return nullptr;
}

} // namespace

const char *chinese_field_label(CardKind kind, std::string_view key)
{
    // This table must come first: "name" gives 中文姓名 here, where the common table would answer 姓名.
    // A key it lacks, such as "card_number", falls through.
    if (kind == VELK_KIND_PERMANENT_RESIDENCE_V2)
        if (const char *label = find(kSecondLayoutLabels, key))
            return label;
    return find(kFieldLabels, key);
}

const char *chinese_kind_name(CardKind kind)
{
    switch (kind) {
    case VELK_KIND_RESIDENT_ID:
        return "居民身份证";
    case VELK_KIND_RESIDENCE_PERMIT:
        return "港澳台居民居住证";
    case VELK_KIND_PERMANENT_RESIDENCE:
        return "外国人永久居留身份证";
    case VELK_KIND_PERMANENT_RESIDENCE_V2:
        return "外国人永久居留身份证（第二种版式）";
    }
    // Reached for the 0 that kind_of() gives for a number naming no kind.
    return "未知证件";
}

} // namespace velk::card
