// A reader with a card on it, and the buffers of one read.
#ifndef VELK_TESTS_READ_FIXTURE_HPP
#define VELK_TESTS_READ_FIXTURE_HPP

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "VelkDecompose.h"
#include "decode_fixture.hpp"
#include "loader_spy.hpp"
#include "moxsim.h"
#include "photo_codec.hpp"
#include "reference_bitmap.hpp"
#include "sample_photo.hpp"

namespace velk::test {

constexpr std::int32_t kPort = MOXSIM_DEFAULT_PORT;
constexpr std::uint8_t kStain = 0xA5;
constexpr std::int32_t kUnwrittenLength = -7;
constexpr std::size_t kGuardBytes = 64;

// The BMP that the library must make of `photo`.
inline std::vector<std::uint8_t> reference_bitmap(const Photo &photo)
{
    std::vector<std::uint8_t> pixels(VELK_PHOTO_BMP_SIZE, 0);
    EXPECT_EQ(codec::decode(photo.data(), pixels.data()), codec::kDecoded);
    return reference_bitmap_of(pixels.data());
}

// What a read writes, each buffer stained and guarded so that any write
// that should not happen shows.
struct ReadOutput {
    CardRecord record = stained_record(kStain);
    std::vector<std::uint8_t> bmp =
        std::vector<std::uint8_t>(VELK_PHOTO_BMP_SIZE + kGuardBytes, kStain);
    std::int32_t bmpLen = kUnwrittenLength;
    std::vector<std::uint8_t> fingerprint =
        std::vector<std::uint8_t>(VELK_FINGERPRINT_SIZE + kGuardBytes, kStain);
    std::uint32_t fingerprintLen = 0xDEADBEEF;

    StatusCode read(std::int32_t mode, std::int32_t port = kPort)
    {
        return VELK_ReadIDCard(port, &record, bmp.data(), &bmpLen, fingerprint.data(),
                               &fingerprintLen, mode);
    }

    bool record_untouched() const { return bytes_of(record) == bytes_of(stained_record(kStain)); }

    bool bmp_untouched() const
    {
        for (std::uint8_t b : bmp) {
            if (b != kStain)
                return false;
        }
        return bmpLen == kUnwrittenLength;
    }

    bool fingerprint_untouched() const
    {
        for (std::uint8_t b : fingerprint) {
            if (b != kStain)
                return false;
        }
        return fingerprintLen == 0xDEADBEEF;
    }

    std::vector<std::uint8_t> bitmap() const
    {
        return std::vector<std::uint8_t>(bmp.begin(), bmp.begin() + VELK_PHOTO_BMP_SIZE);
    }
};

// An open port with a selected card. Every test ends with the decoder
// released, whatever the read returned.
class CardOnReader : public testing::Test {
protected:
    void SetUp() override
    {
        moxsim_reset();
        put_card(sample_card(VELK_KIND_RESIDENT_ID).block());
        ASSERT_EQ(VELK_OpenPort(kPort, 0), VELK_OK);
        ASSERT_EQ(VELK_FindIDCard(kPort), VELK_OK);
        loadsBefore_ = decoder_loads();
    }

    void TearDown() override
    {
        EXPECT_FALSE(decoder_is_loaded()) << "photo decoder left loaded";
        VELK_ClosePort(kPort, 0);
        moxsim_reset();
    }

    void put_card(const support::TextBlock &text, const Photo &photo = sample_photo())
    {
        text_ = text;
        photo_ = photo;
        const std::vector<std::uint8_t> fp = sample_fingerprint();
        moxsim_set_card(text.data(), photo.data(), fp.data(),
                        static_cast<std::uint32_t>(fp.size()));
    }

    // Puts a new card on the reader and selects it.
    void replace_card(const support::TextBlock &text, const Photo &photo = sample_photo())
    {
        put_card(text, photo);
        ASSERT_EQ(VELK_FindIDCard(kPort), VELK_OK);
    }

    CardRecord decoded(StatusCode expected = VELK_OK) const
    {
        CardRecord record = stained_record(0);
        EXPECT_EQ(cardInfoDecode(text_.data(), &record), expected);
        return record;
    }

    void expect_decoder_never_loaded() const
    {
        if (loader_spy_available()) {
            EXPECT_EQ(decoder_loads(), loadsBefore_);
        }
    }

    int decoder_loads_since_setup() const { return decoder_loads() - loadsBefore_; }

    support::TextBlock text_{};
    Photo photo_{};
    int loadsBefore_ = 0;
};

} // namespace velk::test

#endif
