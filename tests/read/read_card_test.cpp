// VELK_ReadIDCard step by step: mode, reader status, decoding, the photo
// decoder and the bitmap, and what each way out leaves in the caller's
// buffers.

#include <climits>
#include <string>

#include "read_fixture.hpp"

namespace velk::test {
namespace {

using ReadCard = CardOnReader;

TEST_F(ReadCard, TextAndPhotoInModeZero)
{
    ReadOutput out;
    ASSERT_EQ(out.read(0), VELK_OK);
    EXPECT_EQ(out.bmpLen, VELK_PHOTO_BMP_SIZE);
    EXPECT_EQ(out.bitmap(), reference_bitmap(photo_));
    for (std::size_t at = VELK_PHOTO_BMP_SIZE; at < out.bmp.size(); ++at) {
        ASSERT_EQ(out.bmp[at], kStain) << "written past the bitmap at " << at;
    }
    EXPECT_EQ(bytes_of(out.record), bytes_of(decoded()));

    EXPECT_EQ(moxsim_call_count(MOXSIM_READ_BASE_MSG), 1u);
    EXPECT_EQ(moxsim_call_count(MOXSIM_READ_BASE_FP_MSG), 0u);
    MoxsimCall call{};
    ASSERT_TRUE(moxsim_last_call(MOXSIM_READ_BASE_MSG, &call));
    EXPECT_EQ(call.port, kPort);
    EXPECT_EQ(call.flag, 0);
    if (loader_spy_available()) {
        EXPECT_EQ(decoder_loads_since_setup(), 1);
    }
}

TEST_F(ReadCard, FingerprintGoesStraightIntoTheCallersBuffersInModeOne)
{
    ReadOutput out;
    ASSERT_EQ(out.read(1), VELK_OK);
    EXPECT_EQ(out.bitmap(), reference_bitmap(photo_));
    EXPECT_EQ(bytes_of(out.record), bytes_of(decoded()));

    const std::vector<std::uint8_t> fp = sample_fingerprint();
    EXPECT_EQ(out.fingerprintLen, fp.size());
    EXPECT_TRUE(std::equal(fp.begin(), fp.end(), out.fingerprint.begin()));

    EXPECT_EQ(moxsim_call_count(MOXSIM_READ_BASE_MSG), 0u);
    MoxsimCall call{};
    ASSERT_TRUE(moxsim_last_call(MOXSIM_READ_BASE_FP_MSG, &call));
    EXPECT_EQ(call.port, kPort);
    EXPECT_EQ(call.flag, 0);
    EXPECT_EQ(call.pointers[4], out.fingerprint.data());
    EXPECT_EQ(call.pointers[5], &out.fingerprintLen);
}

TEST_F(ReadCard, ModeZeroNeverTouchesTheFingerprintArguments)
{
    ReadOutput out;
    ASSERT_EQ(out.read(0), VELK_OK);
    EXPECT_TRUE(out.fingerprint_untouched());

    CardRecord record{};
    std::vector<std::uint8_t> bmp(VELK_PHOTO_BMP_SIZE);
    std::int32_t bmpLen = 0;
    ASSERT_EQ(VELK_FindIDCard(kPort), VELK_OK);
    EXPECT_EQ(VELK_ReadIDCard(kPort, &record, bmp.data(), &bmpLen, nullptr, nullptr, 0), VELK_OK);
}

TEST_F(ReadCard, ReadsEveryKindOfCard)
{
    for (CardKind kind : {VELK_KIND_RESIDENT_ID, VELK_KIND_RESIDENCE_PERMIT,
                          VELK_KIND_PERMANENT_RESIDENCE, VELK_KIND_PERMANENT_RESIDENCE_V2}) {
        replace_card(sample_card(kind).block());
        ReadOutput out;
        ASSERT_EQ(out.read(0), VELK_OK) << kind;
        EXPECT_EQ(out.record.cardKind, kind);
        EXPECT_EQ(bytes_of(out.record), bytes_of(decoded()));
        EXPECT_FALSE(decoder_is_loaded());
    }
}

class ReadBadMode : public CardOnReader, public testing::WithParamInterface<std::int32_t> {};

TEST_P(ReadBadMode, IsRejectedBeforeAnythingIsCalledOrWritten)
{
    ReadOutput out;
    EXPECT_EQ(out.read(GetParam()), VELK_ERR_ARGUMENT);
    EXPECT_TRUE(out.record_untouched());
    EXPECT_TRUE(out.bmp_untouched());
    EXPECT_TRUE(out.fingerprint_untouched());
    EXPECT_EQ(moxsim_call_count(MOXSIM_READ_BASE_MSG), 0u);
    EXPECT_EQ(moxsim_call_count(MOXSIM_READ_BASE_FP_MSG), 0u);
    expect_decoder_never_loaded();
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadBadMode, testing::Values(2, -1, 3, INT_MAX, INT_MIN));

struct NullCase {
    const char *name;
    bool record;
    bool bmp;
    bool bmpLen;
};

class ReadNullArgument : public CardOnReader,
                         public testing::WithParamInterface<std::tuple<NullCase, std::int32_t>> {};

TEST_P(ReadNullArgument, IsRejectedBeforeAnythingIsCalledOrWritten)
{
    const auto [nulls, mode] = GetParam();
    ReadOutput out;
    const StatusCode status = VELK_ReadIDCard(
        kPort, nulls.record ? nullptr : &out.record, nulls.bmp ? nullptr : out.bmp.data(),
        nulls.bmpLen ? nullptr : &out.bmpLen, out.fingerprint.data(), &out.fingerprintLen, mode);
    EXPECT_EQ(status, VELK_ERR_ARGUMENT);
    EXPECT_TRUE(out.record_untouched());
    EXPECT_TRUE(out.bmp_untouched());
    EXPECT_TRUE(out.fingerprint_untouched());
    EXPECT_EQ(moxsim_call_count(MOXSIM_READ_BASE_MSG) + moxsim_call_count(MOXSIM_READ_BASE_FP_MSG),
              0u);
}

INSTANTIATE_TEST_SUITE_P(Arguments, ReadNullArgument,
                         testing::Combine(testing::Values(NullCase{"Record", true, false, false},
                                                          NullCase{"Bitmap", false, true, false},
                                                          NullCase{"BitmapLength", false, false,
                                                                   true},
                                                          NullCase{"All", true, true, true}),
                                          testing::Values(0, 1)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_Mode" +
                                    std::to_string(std::get<1>(info.param));
                         });

class ReadReaderFailure
    : public CardOnReader,
      public testing::WithParamInterface<std::tuple<std::int32_t, std::int32_t>> {};

TEST_P(ReadReaderFailure, ReturnsTheReadersStatusAndTouchesNothing)
{
    const auto [mode, status] = GetParam();
    moxsim_force_status(mode == 0 ? MOXSIM_READ_BASE_MSG : MOXSIM_READ_BASE_FP_MSG, status);
    ReadOutput out;
    EXPECT_EQ(out.read(mode), status);
    EXPECT_TRUE(out.record_untouched());
    EXPECT_TRUE(out.bmp_untouched());
    expect_decoder_never_loaded();
}

INSTANTIATE_TEST_SUITE_P(Statuses, ReadReaderFailure,
                         testing::Combine(testing::Values(0, 1),
                                          testing::Values(65, 0, 1, -1, 128, 145, 159, 161, 166,
                                                          INT_MIN)),
                         [](const auto &info) {
                             const std::int32_t status = std::get<1>(info.param);
                             return "Mode" + std::to_string(std::get<0>(info.param)) + "_" +
                                    (status < 0 ? "Minus" + std::to_string(-(status + 1)) + "Less1"
                                                : std::to_string(status));
                         });

TEST_F(ReadCard, UnselectedCardFailsWithTheReadersOwnStatus)
{
    ASSERT_EQ(VELK_ClosePort(kPort, 0), VELK_OK);
    ASSERT_EQ(VELK_OpenPort(kPort, 0), VELK_OK);
    ReadOutput out;
    EXPECT_EQ(out.read(0), MOXSIM_ERR_NOT_SELECTED);
    EXPECT_TRUE(out.record_untouched());
    EXPECT_TRUE(out.bmp_untouched());
}

struct DecodeFailureCase {
    const char *name;
    CardKind kind;
    const char *key;
    const char *value;
    StatusCode status;
};

class ReadDecodeFailure : public CardOnReader,
                          public testing::WithParamInterface<DecodeFailureCase> {};

TEST_P(ReadDecodeFailure, LeavesThePartialRecordAndNeverLoadsTheDecoder)
{
    const DecodeFailureCase &c = GetParam();
    support::TextBlockBuilder card = sample_card(c.kind);
    card.set(c.key, c.value);
    replace_card(card.block());
    for (std::int32_t mode : {0, 1}) {
        ASSERT_EQ(VELK_FindIDCard(kPort), VELK_OK);
        ReadOutput out;
        EXPECT_EQ(out.read(mode), c.status);
        EXPECT_EQ(bytes_of(out.record), bytes_of(decoded(c.status)));
        EXPECT_TRUE(out.bmp_untouched());
        expect_decoder_never_loaded();
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, ReadDecodeFailure,
                         testing::Values(DecodeFailureCase{"Gender7", VELK_KIND_RESIDENT_ID,
                                                           "gender", "7", VELK_ERR_GENDER},
                                         DecodeFailureCase{"Nation97", VELK_KIND_RESIDENT_ID,
                                                           "nation", "97", VELK_ERR_NATION},
                                         DecodeFailureCase{"PreviousNumber",
                                                           VELK_KIND_PERMANENT_RESIDENCE_V2, "link",
                                                           "x<7", VELK_ERR_PREVIOUS_NUMBER}),
                         [](const auto &info) { return std::string(info.param.name); });

struct UnpackFailureCase {
    const char *name;
    void (*spoil)(Photo &);
};

class ReadUnpackFailure : public CardOnReader,
                          public testing::WithParamInterface<UnpackFailureCase> {};

TEST_P(ReadUnpackFailure, KeepsTheRecordAndLeavesTheBitmapAlone)
{
    Photo photo = sample_photo();
    GetParam().spoil(photo);
    std::vector<std::uint8_t> pixels(VELK_PHOTO_BMP_SIZE);
    ASSERT_NE(codec::decode(photo.data(), pixels.data()), codec::kDecoded);
    replace_card(text_, photo);

    ReadOutput out;
    EXPECT_EQ(out.read(0), VELK_ERR_DECODER_FAILED);
    EXPECT_EQ(bytes_of(out.record), bytes_of(decoded()));
    EXPECT_TRUE(out.bmp_untouched());
    if (loader_spy_available()) {
        EXPECT_EQ(decoder_loads_since_setup(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Results, ReadUnpackFailure,
                         testing::Values(UnpackFailureCase{"ReturnsZero",
                                                           [](Photo &p) { p.fill(0); }},
                                         UnpackFailureCase{"ReturnsTwo",
                                                           [](Photo &p) {
                                                               p[codec::kVersionOffset] =
                                                                   codec::kVersion + 1;
                                                           }}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReadCard, ShortTextWriteLeavesZerosNotStaleBytes)
{
    // A full read first leaves the card's text in memory the next call may
    // reuse; a short second read must not bring it back.
    ReadOutput first;
    ASSERT_EQ(first.read(0), VELK_OK);

    constexpr std::uint32_t kWritten = 60; // name, gender, nation and a bit
    moxsim_set_write_limits(kWritten, VELK_PHOTO_SIZE, VELK_FINGERPRINT_SIZE);
    ASSERT_EQ(VELK_FindIDCard(kPort), VELK_OK);
    ReadOutput out;
    ASSERT_EQ(out.read(0), VELK_OK);

    support::TextBlock shortText = text_;
    std::fill(shortText.begin() + kWritten, shortText.end(), 0);
    CardRecord expected{};
    ASSERT_EQ(cardInfoDecode(shortText.data(), &expected), VELK_OK);
    EXPECT_EQ(bytes_of(out.record), bytes_of(expected));
}

TEST_F(ReadCard, ShortPhotoWriteLeavesZerosNotStaleBytes)
{
    ReadOutput first;
    ASSERT_EQ(first.read(0), VELK_OK);

    constexpr std::uint32_t kWritten = 600;
    moxsim_set_write_limits(VELK_TEXT_BLOCK_SIZE, kWritten, VELK_FINGERPRINT_SIZE);
    ASSERT_EQ(VELK_FindIDCard(kPort), VELK_OK);
    ReadOutput out;
    const StatusCode status = out.read(0);

    Photo shortPhoto = photo_;
    std::fill(shortPhoto.begin() + kWritten, shortPhoto.end(), 0);
    std::vector<std::uint8_t> pixels(VELK_PHOTO_BMP_SIZE);
    if (codec::decode(shortPhoto.data(), pixels.data()) == codec::kDecoded) {
        ASSERT_EQ(status, VELK_OK);
        EXPECT_EQ(out.bitmap(), reference_bitmap(shortPhoto));
    } else {
        EXPECT_EQ(status, VELK_ERR_DECODER_FAILED);
    }
}

TEST_F(ReadCard, NothingWrittenByTheReaderDecodesAsZeros)
{
    moxsim_set_write_limits(0, 0, 0);
    ReadOutput out;
    // An all-zero text block is a resident identity card with gender
    // code U+0000: rejected, with only the kind set.
    EXPECT_EQ(out.read(0), VELK_ERR_GENDER);
    CardRecord expected{};
    expected.cardKind = VELK_KIND_RESIDENT_ID;
    EXPECT_EQ(bytes_of(out.record), bytes_of(expected));
}

TEST_F(ReadCard, RepeatedReadsGiveTheSameResult)
{
    ReadOutput first;
    ASSERT_EQ(first.read(1), VELK_OK);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(VELK_FindIDCard(kPort), VELK_OK);
        ReadOutput again;
        ASSERT_EQ(again.read(i % 2), VELK_OK);
        ASSERT_EQ(again.bmp, first.bmp);
        ASSERT_EQ(bytes_of(again.record), bytes_of(first.record));
        ASSERT_FALSE(decoder_is_loaded());
    }
    if (loader_spy_available()) {
        EXPECT_EQ(decoder_loads_since_setup(), 21);
    }
}

} // namespace
} // namespace velk::test
