// cardInfoDecode: kind choice, field copies, record invariants and the
// exact partial record each failure leaves.

#include <gtest/gtest.h>

#include <string>

#include "decode_fixture.hpp"

namespace velk::test {
namespace {

using support::FieldRole;
using support::TextBlockBuilder;

constexpr CardKind kKinds[] = {VELK_KIND_RESIDENT_ID, VELK_KIND_RESIDENCE_PERMIT,
                               VELK_KIND_PERMANENT_RESIDENCE, VELK_KIND_PERMANENT_RESIDENCE_V2};

std::string kind_name(const testing::TestParamInfo<CardKind> &info)
{
    return kAllKindsNames[info.param];
}

class DecodeEachKind : public testing::TestWithParam<CardKind> {};

TEST_P(DecodeEachKind, CopiesEveryTextFieldFromItsSourceRange)
{
    const TextBlockBuilder card = sample_card(GetParam());
    CardRecord record = stained_record();
    ASSERT_EQ(cardInfoDecode(card.data(), &record), VELK_OK);
    EXPECT_EQ(record.cardKind, GetParam());

    for (const support::FieldSpec &field : support::fields_of(GetParam())) {
        if (field.role != FieldRole::text)
            continue;
        ASSERT_EQ(field.textSize, field.recordSize) << field.key;
        EXPECT_EQ(record_range(record, field.recordOffset, field.recordSize),
                  text_range(card.block(), field.textOffset, field.textSize))
            << field.key;
    }
}

TEST_P(DecodeEachKind, ZeroesEverythingOutsideKindAndItsSubRecord)
{
    const TextBlockBuilder card = sample_card(GetParam());
    CardRecord record = stained_record();
    ASSERT_EQ(cardInfoDecode(card.data(), &record), VELK_OK);

    const RecordRange own = sub_record_of(GetParam());
    const RecordBytes bytes = bytes_of(record);
    for (std::size_t at = sizeof record.cardKind; at < bytes.size(); ++at) {
        if (at < own.begin || at >= own.end) {
            ASSERT_EQ(bytes[at], 0) << "record byte " << at;
        }
    }
}

TEST_P(DecodeEachKind, CopiesTextBytesWhateverTheyHold)
{
    // Field text is copied byte for byte: odd characters, zeros and bytes
    // that are not valid UCS-2 text alike.
    TextBlockBuilder card = sample_card(GetParam());
    const std::size_t at = GetParam() == VELK_KIND_PERMANENT_RESIDENCE ? 0 : 2;
    card.set_chars(at, {u'\0', 0xFFFF, 0xD800});
    CardRecord record{};
    ASSERT_EQ(cardInfoDecode(card.data(), &record), VELK_OK);
    const std::size_t nameAt = sub_record_of(GetParam()).begin;
    EXPECT_EQ(record_range(record, nameAt + at, 6), text_range(card.block(), at, 6));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DecodeEachKind, testing::ValuesIn(kKinds), kind_name);

TEST(DecodeKnownOffsets, PlacesFieldsWhereApplicationsExpectThem)
{
    // Independent of any field table: a few spot checks straight from the
    // record layout that applications declare themselves.
    struct Spot {
        CardKind kind;
        const char *key;
        const char *value;
        std::size_t recordOffset;
    };
    const Spot spots[] = {
        {VELK_KIND_RESIDENT_ID, "id_number", "11010819850412001X", 134},
        {VELK_KIND_RESIDENT_ID, "trailer", "tail", 232},
        {VELK_KIND_RESIDENCE_PERMIT, "pass_number", "H01234567", 492},
        {VELK_KIND_PERMANENT_RESIDENCE, "card_number", "USA110075060158", 654},
        {VELK_KIND_PERMANENT_RESIDENCE, "birth_date", "19750601", 752},
        {VELK_KIND_PERMANENT_RESIDENCE_V2, "card_number", "912345678ABCDEFGH0", 914},
        {VELK_KIND_PERMANENT_RESIDENCE_V2, "code", "USA", 1034},
    };
    for (const Spot &spot : spots) {
        CardRecord record{};
        ASSERT_EQ(cardInfoDecode(sample_card(spot.kind).data(), &record), VELK_OK);
        const Bytes expected = ucs2_field(spot.value, support::ucs2_from_utf8(spot.value).size());
        EXPECT_EQ(record_range(record, spot.recordOffset, expected.size()), expected) << spot.key;
    }
}

TEST(DecodeKind, PermanentResidenceLeavesOtherSubRecordsZero)
{
    CardRecord record = stained_record();
    ASSERT_EQ(cardInfoDecode(sample_card(VELK_KIND_PERMANENT_RESIDENCE).data(), &record), VELK_OK);
    const RecordBytes bytes = bytes_of(record);
    EXPECT_EQ(record.cardKind, 3);
    for (std::size_t at = 4; at < 528; ++at)
        ASSERT_EQ(bytes[at], 0) << at;
    for (std::size_t at = 788; at < 1072; ++at)
        ASSERT_EQ(bytes[at], 0) << at;
}

struct KindLetterCase {
    const char *name;
    char16_t letter;
    CardKind expected;
};

class DecodeKindLetter : public testing::TestWithParam<KindLetterCase> {};

TEST_P(DecodeKindLetter, ChoosesKindByTheWholeCharacterAt248)
{
    // A resident identity card has no type letter: its trailer covers 248.
    // Give it a gender and nation that every kind accepts and a link of
    // spaces, so only the letter decides.
    TextBlockBuilder card(VELK_KIND_RESIDENT_ID);
    card.set("gender", "1").set("nation", "01");
    card.set_chars(120, {u'1'}); // gender of the permanent residence card
    card.set_chars(support::kTypeLetterOffset, {GetParam().letter});
    CardRecord record{};
    ASSERT_EQ(cardInfoDecode(card.data(), &record), VELK_OK);
    EXPECT_EQ(record.cardKind, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Letters, DecodeKindLetter,
    testing::Values(KindLetterCase{"J", u'J', VELK_KIND_RESIDENCE_PERMIT},
                    KindLetterCase{"I", u'I', VELK_KIND_PERMANENT_RESIDENCE},
                    KindLetterCase{"Y", u'Y', VELK_KIND_PERMANENT_RESIDENCE_V2},
                    KindLetterCase{"LowerJ", u'j', VELK_KIND_RESIDENT_ID},
                    KindLetterCase{"LowerY", u'y', VELK_KIND_RESIDENT_ID},
                    KindLetterCase{"Space", u' ', VELK_KIND_RESIDENT_ID},
                    KindLetterCase{"Zero", u'\0', VELK_KIND_RESIDENT_ID},
                    KindLetterCase{"HighByteOnJ", 0x014A, VELK_KIND_RESIDENT_ID},
                    KindLetterCase{"HighByteOnI", 0x0149, VELK_KIND_RESIDENT_ID},
                    KindLetterCase{"HighByteOnY", 0xFF59, VELK_KIND_RESIDENT_ID}),
    [](const auto &info) { return std::string(info.param.name); });

struct GenderCase {
    const char *name;
    char16_t code;
    const char *text; // null: rejected
};

const GenderCase kGenderCases[] = {
    {"Unknown", u'0', "未知"},        {"Male", u'1', "男"},
    {"Female", u'2', "女"},           {"Unstated3", u'3', "未说明"},
    {"Unstated9", u'9', "未说明"},    {"Four", u'4', nullptr},
    {"Seven", u'7', nullptr},         {"Eight", u'8', nullptr},
    {"LetterA", u'A', nullptr},       {"Space", u' ', nullptr},
    {"Slash", u'/', nullptr},         {"Zero", u'\0', nullptr},
    {"HighByteOn1", 0x0131, nullptr}, {"HighByteOn9", 0x3039, nullptr},
    {"FullWidth1", 0xFF11, nullptr},
};

class DecodeGender : public testing::TestWithParam<std::tuple<CardKind, GenderCase>> {};

std::size_t gender_text_offset(CardKind kind)
{
    return kind == VELK_KIND_PERMANENT_RESIDENCE ? 120 : 30;
}

TEST_P(DecodeGender, MapsCodeToTextOrRejectsIt)
{
    const auto [kind, gender] = GetParam();
    TextBlockBuilder card = sample_card(kind);
    card.set_chars(gender_text_offset(kind), {gender.code});
    CardRecord record{};
    const StatusCode status = cardInfoDecode(card.data(), &record);
    const support::FieldSpec *field = support::find_field(kind, "gender");
    if (gender.text == nullptr) {
        EXPECT_EQ(status, VELK_ERR_GENDER);
        EXPECT_EQ(record_range(record, field->recordOffset, 6), Bytes(6, 0));
    } else {
        EXPECT_EQ(status, VELK_OK);
        EXPECT_EQ(record_range(record, field->recordOffset, 6), ucs2_field(gender.text, 3));
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, DecodeGender,
                         testing::Combine(testing::ValuesIn(kKinds),
                                          testing::ValuesIn(kGenderCases)),
                         [](const auto &info) {
                             return std::string(kAllKindsNames[std::get<0>(info.param)]) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(DecodeGenderPlace, PermanentResidenceReadsCodeAt120NotAt30)
{
    TextBlockBuilder card = sample_card(VELK_KIND_PERMANENT_RESIDENCE);
    card.set_chars(30, {u'1'}).set_chars(120, {u'7'});
    CardRecord record{};
    EXPECT_EQ(cardInfoDecode(card.data(), &record), VELK_ERR_GENDER);

    card.set_chars(30, {u'7'}).set_chars(120, {u'2'});
    EXPECT_EQ(cardInfoDecode(card.data(), &record), VELK_OK);
    EXPECT_EQ(record_range(record, offsetof(CardRecord, permanentResidence.gender), 6),
              ucs2_field("女", 3));
}

struct NationCase {
    const char *name;
    char16_t tens;
    char16_t units;
    const char *text; // null: rejected
};

class DecodeNation : public testing::TestWithParam<NationCase> {};

TEST_P(DecodeNation, MapsCodeToEthnicGroupOrRejectsIt)
{
    const NationCase &nation = GetParam();
    TextBlockBuilder card = sample_card(VELK_KIND_RESIDENT_ID);
    card.set_chars(32, {nation.tens, nation.units});
    CardRecord record{};
    const StatusCode status = cardInfoDecode(card.data(), &record);
    const Bytes field = record_range(record, offsetof(CardRecord, residentId.nation), 8);
    if (nation.text == nullptr) {
        EXPECT_EQ(status, VELK_ERR_NATION);
        EXPECT_EQ(field, Bytes(8, 0));
    } else {
        EXPECT_EQ(status, VELK_OK);
        EXPECT_EQ(field, ucs2_field(nation.text, 4));
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, DecodeNation,
                         testing::Values(NationCase{"Han01", u'0', u'1', "汉"},
                                         NationCase{"Kazakh17", u'1', u'7', "哈萨克"},
                                         NationCase{"Kyrgyz29FillsField", u'2', u'9', "柯尔克孜"},
                                         NationCase{"Uzbek43FillsField", u'4', u'3', "乌孜别克"},
                                         NationCase{"Jino56", u'5', u'6', "基诺"},
                                         NationCase{"Zero00", u'0', u'0', nullptr},
                                         NationCase{"Past57", u'5', u'7', nullptr},
                                         NationCase{"Other97", u'9', u'7', nullptr},
                                         NationCase{"Foreign98", u'9', u'8', nullptr},
                                         NationCase{"LetterInUnits0A", u'0', u'A', nullptr},
                                         NationCase{"ColonInUnits1Colon", u'1', u':', nullptr},
                                         NationCase{"Spaces", u' ', u' ', nullptr},
                                         NationCase{"HighByteOnDigit", 0x0130, u'1', nullptr},
                                         NationCase{"FullWidthDigits", 0xFF10, 0xFF11, nullptr}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DecodeNationScope, OnlyResidentIdCardHasANationCode)
{
    // The same bytes are plain text on every other kind.
    for (CardKind kind : {VELK_KIND_RESIDENCE_PERMIT, VELK_KIND_PERMANENT_RESIDENCE,
                          VELK_KIND_PERMANENT_RESIDENCE_V2}) {
        TextBlockBuilder card = sample_card(kind);
        card.set_chars(32, {u'9', u'9'});
        CardRecord record{};
        ASSERT_EQ(cardInfoDecode(card.data(), &record), VELK_OK) << kind;
        const std::size_t to =
            sub_record_of(kind).begin + (kind == VELK_KIND_PERMANENT_RESIDENCE ? 32 : 36);
        EXPECT_EQ(record_range(record, to, 4), text_range(card.block(), 32, 4)) << kind;
    }
}

// The record a failure leaves: the successful decode of the same card with
// every field from the failing one on cleared.
struct FailureCase {
    const char *name;
    CardKind kind;
    void (*spoil)(TextBlockBuilder &);
    StatusCode status;
    const char *firstLostField;
};

const FailureCase kFailureCases[] = {
    {"ResidentIdGender", VELK_KIND_RESIDENT_ID, [](TextBlockBuilder &c) { c.set("gender", "7"); },
     VELK_ERR_GENDER, "gender"},
    {"ResidentIdNation", VELK_KIND_RESIDENT_ID, [](TextBlockBuilder &c) { c.set("nation", "97"); },
     VELK_ERR_NATION, "nation"},
    {"ResidencePermitGender", VELK_KIND_RESIDENCE_PERMIT,
     [](TextBlockBuilder &c) { c.set("gender", "A"); }, VELK_ERR_GENDER, "gender"},
    {"PermanentResidenceGender", VELK_KIND_PERMANENT_RESIDENCE,
     [](TextBlockBuilder &c) { c.set("gender", " "); }, VELK_ERR_GENDER, "gender"},
    {"PermanentResidenceV2Gender", VELK_KIND_PERMANENT_RESIDENCE_V2,
     [](TextBlockBuilder &c) { c.set("gender", "5"); }, VELK_ERR_GENDER, "gender"},
    {"PermanentResidenceV2PreviousNumber", VELK_KIND_PERMANENT_RESIDENCE_V2,
     [](TextBlockBuilder &c) { c.set("link", "xy7"); }, VELK_ERR_PREVIOUS_NUMBER,
     "previous_number"},
};

class DecodeFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(DecodeFailure, LeavesExactlyTheFieldsBeforeTheFailingOne)
{
    const FailureCase &failure = GetParam();
    const TextBlockBuilder good = sample_card(failure.kind);
    CardRecord expected{};
    ASSERT_EQ(cardInfoDecode(good.data(), &expected), VELK_OK);
    bool lost = false;
    for (const support::FieldSpec &field : support::fields_of(failure.kind)) {
        lost = lost || std::string(field.key) == failure.firstLostField;
        if (lost && field.recordSize != 0)
            std::memset(reinterpret_cast<std::uint8_t *>(&expected) + field.recordOffset, 0,
                        field.recordSize);
    }

    TextBlockBuilder bad = good;
    failure.spoil(bad);
    CardRecord record = stained_record();
    ASSERT_EQ(cardInfoDecode(bad.data(), &record), failure.status);
    EXPECT_EQ(bytes_of(record), bytes_of(expected));
}

INSTANTIATE_TEST_SUITE_P(Statuses, DecodeFailure, testing::ValuesIn(kFailureCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DecodeArguments, NullTextLeavesRecordUntouched)
{
    CardRecord record = stained_record();
    EXPECT_EQ(cardInfoDecode(nullptr, &record), VELK_ERR_ARGUMENT);
    EXPECT_EQ(bytes_of(record), bytes_of(stained_record()));
}

TEST(DecodeArguments, NullRecordIsRejected)
{
    EXPECT_EQ(cardInfoDecode(sample_card(VELK_KIND_RESIDENT_ID).data(), nullptr),
              VELK_ERR_ARGUMENT);
    EXPECT_EQ(cardInfoDecode(nullptr, nullptr), VELK_ERR_ARGUMENT);
}

TEST(DecodeArguments, DecodesAnyAlignment)
{
    // Applications hand over text wherever their own buffers put it.
    const TextBlockBuilder card = sample_card(VELK_KIND_RESIDENCE_PERMIT);
    std::uint8_t shifted[VELK_TEXT_BLOCK_SIZE + 1];
    std::memcpy(shifted + 1, card.data(), VELK_TEXT_BLOCK_SIZE);
    CardRecord aligned{};
    CardRecord unaligned{};
    ASSERT_EQ(cardInfoDecode(card.data(), &aligned), VELK_OK);
    ASSERT_EQ(cardInfoDecode(shifted + 1, &unaligned), VELK_OK);
    EXPECT_EQ(bytes_of(aligned), bytes_of(unaligned));
}

} // namespace
} // namespace velk::test
