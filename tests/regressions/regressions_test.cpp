// Inputs replayed through the fuzzers' own checks (fuzz/decode_model.hpp,
// fuzz/read_scenario.hpp). An input a fuzzer fails on goes here, its bytes
// written out, once the fault is fixed; the cases below also pin the
// boundaries the fuzzers are meant to keep probing: code characters whose
// low byte is valid but whose high byte is not, empty and saturated text,
// and reads where the reader or the decoder gives up half-way.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "decode_fixture.hpp"
#include "decode_model.hpp"
#if defined(VELK_TEST_READ_REPLAY)
#include "read_scenario.hpp"
#endif

namespace velk::test {
namespace {

using Patch = std::pair<std::size_t, Bytes>; // bytes written at a text offset

struct DecodeRegression {
    const char *name;
    CardKind base; // sample card the patches go on; 0 for a block of zeros
    std::vector<Patch> patches;
    StatusCode status;
};

fuzz::TextBytes text_of(const DecodeRegression &c)
{
    fuzz::TextBytes text{};
    if (c.base != 0) {
        const support::TextBlock block = sample_card(c.base).block();
        std::copy(block.begin(), block.end(), text.begin());
    }
    for (const auto &[at, bytes] : c.patches)
        std::copy(bytes.begin(), bytes.end(), text.begin() + static_cast<std::ptrdiff_t>(at));
    return text;
}

class DecodeReplay : public testing::TestWithParam<DecodeRegression> {};

TEST_P(DecodeReplay, KeepsEveryInvariant)
{
    const fuzz::TextBytes text = text_of(GetParam());
    EXPECT_EQ(fuzz::decode_violation(text), "");
    EXPECT_EQ(fuzz::model_decode(text).status, GetParam().status);
}

const CardKind kZeros = static_cast<CardKind>(0);

INSTANTIATE_TEST_SUITE_P(
    Inputs, DecodeReplay,
    testing::Values(
        DecodeRegression{"AllZeros", kZeros, {}, VELK_ERR_GENDER},
        DecodeRegression{"AllOnes", kZeros, {{0, Bytes(256, 0xFF)}}, VELK_ERR_GENDER},
        DecodeRegression{
            "TypeLetterJWithHighByte", VELK_KIND_RESIDENT_ID, {{248, {0x4A, 0x01}}}, VELK_OK},
        DecodeRegression{"GenderOneWithHighByte",
                         VELK_KIND_RESIDENCE_PERMIT,
                         {{30, {0x31, 0x01}}},
                         VELK_ERR_GENDER},
        DecodeRegression{"GenderNineWithHighByte",
                         VELK_KIND_PERMANENT_RESIDENCE,
                         {{120, {0x39, 0xFF}}},
                         VELK_ERR_GENDER},
        DecodeRegression{"NationTensWithHighByte",
                         VELK_KIND_RESIDENT_ID,
                         {{32, {0x30, 0x01, 0x31, 0x00}}},
                         VELK_ERR_NATION},
        DecodeRegression{"NationPastTheTable",
                         VELK_KIND_RESIDENT_ID,
                         {{32, {0x35, 0x00, 0x37, 0x00}}},
                         VELK_ERR_NATION},
        DecodeRegression{"NationColonDigit",
                         VELK_KIND_RESIDENT_ID,
                         {{32, {0x31, 0x00, 0x3A, 0x00}}},
                         VELK_ERR_NATION},
        DecodeRegression{"LinkLetterWithHighByte",
                         VELK_KIND_PERMANENT_RESIDENCE_V2,
                         {{250, {0x58, 0x01}}},
                         VELK_ERR_PREVIOUS_NUMBER},
        DecodeRegression{"BlankLinkSpaceWithHighByte",
                         VELK_KIND_PERMANENT_RESIDENCE_V2,
                         {{250, {0x20, 0x00, 0x20, 0x01, 0x20, 0x00}}},
                         VELK_ERR_PREVIOUS_NUMBER},
        DecodeRegression{"BlankLinkBadCardNumber",
                         VELK_KIND_PERMANENT_RESIDENCE_V2,
                         {{122, Bytes(36, 0x00)}, {250, {0x20, 0x00, 0x20, 0x00, 0x20, 0x00}}},
                         VELK_OK},
        DecodeRegression{"CardNumberDigitWithHighByte",
                         VELK_KIND_PERMANENT_RESIDENCE_V2,
                         {{124, {0x31, 0x01}}},
                         VELK_ERR_PREVIOUS_NUMBER}),
    [](const auto &info) { return std::string(info.param.name); });

#if defined(VELK_TEST_READ_REPLAY)
struct ReadRegression {
    const char *name;
    Bytes header; // fuzz::kScenarioHeaderBytes, as read_scenario.hpp lays them out
    CardKind card;
    Bytes photo; // bytes after the text block
};

class ReadReplay : public testing::TestWithParam<ReadRegression> {};

TEST_P(ReadReplay, ReturnsAndWritesWhatIsDocumented)
{
    const ReadRegression &c = GetParam();
    ASSERT_EQ(c.header.size(), fuzz::kScenarioHeaderBytes);
    Bytes input = c.header;
    const support::TextBlock text = sample_card(c.card).block();
    input.insert(input.end(), text.begin(), text.end());
    input.insert(input.end(), c.photo.begin(), c.photo.end());
    EXPECT_EQ(fuzz::read_violation(input.data(), input.size()), "");
}

#define Bytes(...)                                                                                 \
    Bytes { __VA_ARGS__ }
INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadReplay,
    testing::Values(
        ReadRegression{"PlainReadModeOne",
                       Bytes(0x01, 0x00, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                       VELK_KIND_PERMANENT_RESIDENCE_V2,
                       {}},
        ReadRegression{"ForcedSuccessWithoutData",
                       Bytes(0x05, 0x00, 16, 0, 0, 0, 0, 0, 0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                       VELK_KIND_RESIDENT_ID,
                       {}},
        ReadRegression{
            "NegativeModeAndUnservedPort",
            Bytes(0x02, 0x01, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
            VELK_KIND_RESIDENT_ID,
            {}},
        ReadRegression{"UnservedNegativePort",
                       Bytes(0x00, 0x01, 0x10, 0xFC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                       VELK_KIND_RESIDENT_ID,
                       {}},
        ReadRegression{"NullFingerprintInModeOne",
                       Bytes(0x01, 0x03, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                       VELK_KIND_RESIDENCE_PERMIT,
                       {}},
        ReadRegression{"NullFingerprintInModeZero",
                       Bytes(0x00, 0x03, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                       VELK_KIND_RESIDENCE_PERMIT,
                       {}},
        ReadRegression{"NullPhotoLength",
                       Bytes(0x10, 0x40, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                       VELK_KIND_RESIDENT_ID,
                       {}},
        ReadRegression{"ShortWritesEverywhere",
                       Bytes(0x09, 0x00, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60, 0, 0x58, 0x02, 7, 0),
                       VELK_KIND_RESIDENT_ID,
                       {}},
        ReadRegression{"UnknownPhotoVersion",
                       Bytes(0x01, 0x0C, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                       VELK_KIND_PERMANENT_RESIDENCE,
                       {'V', 'P', 0x09, 0x00}},
        ReadRegression{"RawPhotoBytes",
                       Bytes(0x00, 0x04, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                       VELK_KIND_RESIDENT_ID,
                       {'V', 'P', 0x01, 0x00, 0xFF, 0xEE}}),
    [](const auto &info) { return std::string(info.param.name); });
#endif

} // namespace
} // namespace velk::test
