// The library's working memory is the caller's stack: decoding a text
// block, assembling the photo bitmap and a whole card read allocate
// nothing from the heap. Loading and releasing the photo decoder for each
// read is the one exception by design, so what dlopen and dlclose allocate
// is counted apart (allocation_counter.cpp) and only checked to be seen.
//
// Every check runs once uncounted first: first calls may bind symbols
// lazily or build the simulated reader's state, neither of which is the
// library's steady-state cost.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "decode_fixture.hpp"
#include "moxsim.h"
#include "photo/photo_bitmap.hpp"
#include "photo_codec.hpp"

namespace velk::test {
namespace {

constexpr std::int32_t kPort = MOXSIM_DEFAULT_PORT;

// Keeps the optimiser from dropping an allocation whose result is unused.
void escape(void *pointer) { asm volatile("" : : "g"(pointer) : "memory"); }

long allocations_of(const std::function<void()> &call)
{
    call();
    AllocationCount count;
    call();
    return count.outside_loader();
}

TEST(AllocationCounter, SeesMallocAndOperatorNew)
{
    AllocationCount count;
    void *block = std::malloc(24);
    escape(block);
    std::free(block);
    auto *number = new int(7);
    escape(number);
    delete number;
    EXPECT_EQ(count.outside_loader(), 2);
}

struct DecodeCase {
    const char *name;
    CardKind kind;
    const char *key; // field changed from the sample card, or null
    const char *value;
    StatusCode status;
};

class DecodeWithoutHeap : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeWithoutHeap, AllocatesNothing)
{
    const DecodeCase &c = GetParam();
    support::TextBlockBuilder card = sample_card(c.kind);
    if (c.key != nullptr)
        card.set(c.key, c.value);
    CardRecord record{};
    StatusCode status = 0;
    EXPECT_EQ(allocations_of([&] { status = cardInfoDecode(card.data(), &record); }), 0);
    EXPECT_EQ(status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, DecodeWithoutHeap,
    testing::Values(
        DecodeCase{"ResidentId", VELK_KIND_RESIDENT_ID, nullptr, nullptr, VELK_OK},
        DecodeCase{"ResidencePermit", VELK_KIND_RESIDENCE_PERMIT, nullptr, nullptr, VELK_OK},
        DecodeCase{"PermanentResidence", VELK_KIND_PERMANENT_RESIDENCE, nullptr, nullptr, VELK_OK},
        DecodeCase{"PermanentResidenceV2", VELK_KIND_PERMANENT_RESIDENCE_V2, nullptr, nullptr,
                   VELK_OK},
        DecodeCase{"BlankLink", VELK_KIND_PERMANENT_RESIDENCE_V2, "link", "   ", VELK_OK},
        DecodeCase{"BadGender", VELK_KIND_RESIDENT_ID, "gender", "7", VELK_ERR_GENDER},
        DecodeCase{"BadNation", VELK_KIND_RESIDENT_ID, "nation", "97", VELK_ERR_NATION},
        DecodeCase{"BadLink", VELK_KIND_PERMANENT_RESIDENCE_V2, "link", "x<7",
                   VELK_ERR_PREVIOUS_NUMBER}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BitmapWithoutHeap, AssemblyAllocatesNothing)
{
    std::vector<std::uint8_t> pixels(photo::kPixelBytes, 0x42);
    std::vector<std::uint8_t> bitmap(photo::kBitmapBytes);
    EXPECT_EQ(allocations_of([&] { photo::assemble_photo_bitmap(pixels.data(), bitmap.data()); }),
              0);
}

// An open port with a selected card, all of it set up before counting.
class ReadWithoutHeap : public testing::Test {
protected:
    void SetUp() override
    {
        moxsim_reset();
        put_card(packed_photo());
        ASSERT_EQ(VELK_OpenPort(kPort, 0), VELK_OK);
    }

    void TearDown() override
    {
        VELK_ClosePort(kPort, 0);
        moxsim_reset();
    }

    static const std::vector<std::uint8_t> &packed_photo()
    {
        static const std::vector<std::uint8_t> photo = [] {
            std::vector<std::uint8_t> rgb(codec::kPixelBytes);
            for (std::size_t i = 0; i < rgb.size(); ++i)
                rgb[i] = static_cast<std::uint8_t>(i % 251);
            std::vector<std::uint8_t> packed(codec::kPackedBytes);
            codec::encode(rgb.data(), packed.data());
            return packed;
        }();
        return photo;
    }

    void put_card(const std::vector<std::uint8_t> &photo,
                  const support::TextBlockBuilder &card = sample_card(VELK_KIND_RESIDENT_ID))
    {
        const std::vector<std::uint8_t> fingerprint(VELK_FINGERPRINT_SIZE, 0x3C);
        moxsim_set_card(card.data(), photo.data(), fingerprint.data(),
                        static_cast<std::uint32_t>(fingerprint.size()));
    }

    // Finds the card (counted too: the find is a library call of its own)
    // and reads it in `mode`.
    long read_allocations(std::int32_t mode, StatusCode expected, long *loaderAllocations = nullptr)
    {
        const auto read = [&] {
            ASSERT_EQ(VELK_FindIDCard(kPort), VELK_OK);
            EXPECT_EQ(VELK_ReadIDCard(kPort, &record_, bmp_.data(), &bmpLen_, fingerprint_.data(),
                                      &fingerprintLen_, mode),
                      expected);
        };
        read();
        AllocationCount count;
        read();
        if (loaderAllocations != nullptr)
            *loaderAllocations = count.inside_loader();
        return count.outside_loader();
    }

    CardRecord record_{};
    std::vector<std::uint8_t> bmp_ = std::vector<std::uint8_t>(VELK_PHOTO_BMP_SIZE);
    std::int32_t bmpLen_ = 0;
    std::vector<std::uint8_t> fingerprint_ = std::vector<std::uint8_t>(VELK_FINGERPRINT_SIZE);
    std::uint32_t fingerprintLen_ = 0;
};

class ReadModeWithoutHeap : public ReadWithoutHeap,
                            public testing::WithParamInterface<std::int32_t> {};

TEST_P(ReadModeWithoutHeap, FullReadAllocatesOnlyInTheLoader)
{
    long loader = 0;
    EXPECT_EQ(read_allocations(GetParam(), VELK_OK, &loader), 0);
    // The loader does allocate, so a count of zero above is not a
    // counter that sees nothing.
    EXPECT_GT(loader, 0);
}

TEST_P(ReadModeWithoutHeap, DecoderFailureAllocatesOnlyInTheLoader)
{
    put_card(std::vector<std::uint8_t>(VELK_PHOTO_SIZE, 0));
    EXPECT_EQ(read_allocations(GetParam(), VELK_ERR_DECODER_FAILED), 0);
}

TEST_P(ReadModeWithoutHeap, DecodeFailureAllocatesNothingAtAll)
{
    put_card(packed_photo(), sample_card(VELK_KIND_RESIDENT_ID).set("gender", "7"));
    long loader = 0;
    EXPECT_EQ(read_allocations(GetParam(), VELK_ERR_GENDER, &loader), 0);
    EXPECT_EQ(loader, 0);
}

TEST_P(ReadModeWithoutHeap, ReaderFailureAllocatesNothingAtAll)
{
    moxsim_force_status(GetParam() == 1 ? MOXSIM_READ_BASE_FP_MSG : MOXSIM_READ_BASE_MSG, 65);
    long loader = 0;
    EXPECT_EQ(read_allocations(GetParam(), 65, &loader), 0);
    EXPECT_EQ(loader, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadModeWithoutHeap, testing::Values(0, 1),
                         [](const auto &info) { return "Mode" + std::to_string(info.param); });

TEST_F(ReadWithoutHeap, RejectedArgumentsAllocateNothing)
{
    EXPECT_EQ(
        allocations_of([&] {
            EXPECT_EQ(VELK_ReadIDCard(kPort, &record_, bmp_.data(), &bmpLen_, nullptr, nullptr, 2),
                      VELK_ERR_ARGUMENT);
            EXPECT_EQ(VELK_ReadIDCard(kPort, nullptr, bmp_.data(), &bmpLen_, nullptr, nullptr, 0),
                      VELK_ERR_ARGUMENT);
        }),
        0);
}

} // namespace
} // namespace velk::test
