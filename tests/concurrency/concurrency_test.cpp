// Many threads at once, each decoding records of its own and reading the
// card through a port of its own, must get exactly what one thread gets
// alone: the library shares nothing between calls. Built in every build;
// the thread sanitizer leg runs it to find data races.

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "decode_fixture.hpp"
#include "moxsim.h"
#include "photo_codec.hpp"

namespace velk::test {
namespace {

constexpr int kThreads = 12;
constexpr int kRounds = 50;

using Bitmap = std::vector<std::uint8_t>;

// The text blocks decoded by every thread: every kind and every failure.
std::vector<support::TextBlock> text_blocks()
{
    std::vector<support::TextBlock> blocks;
    for (CardKind kind : {VELK_KIND_RESIDENT_ID, VELK_KIND_RESIDENCE_PERMIT,
                          VELK_KIND_PERMANENT_RESIDENCE, VELK_KIND_PERMANENT_RESIDENCE_V2})
        blocks.push_back(sample_card(kind).block());
    blocks.push_back(sample_card(VELK_KIND_RESIDENT_ID).set("gender", "7").block());
    blocks.push_back(sample_card(VELK_KIND_RESIDENT_ID).set("nation", "97").block());
    blocks.push_back(sample_card(VELK_KIND_PERMANENT_RESIDENCE_V2).set("link", "x<7").block());
    return blocks;
}

struct Decoded {
    StatusCode status = 0;
    RecordBytes record{};
    bool operator==(const Decoded &other) const
    {
        return status == other.status && record == other.record;
    }
};

struct Read {
    StatusCode find = 0;
    StatusCode read = 0;
    RecordBytes record{};
    Bitmap bitmap = Bitmap(VELK_PHOTO_BMP_SIZE);
    std::int32_t bitmapLength = 0;
    std::array<std::uint8_t, VELK_FINGERPRINT_SIZE> fingerprint{};
    std::uint32_t fingerprintLength = 0;
    bool operator==(const Read &other) const
    {
        return find == other.find && read == other.read && record == other.record &&
               bitmap == other.bitmap && bitmapLength == other.bitmapLength &&
               fingerprint == other.fingerprint && fingerprintLength == other.fingerprintLength;
    }
};

std::vector<Decoded> decode_all(const std::vector<support::TextBlock> &blocks)
{
    std::vector<Decoded> out(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        CardRecord record;
        std::memset(&record, 0xA5, sizeof record);
        out[i].status = cardInfoDecode(blocks[i].data(), &record);
        out[i].record = bytes_of(record);
    }
    return out;
}

Read read_card(std::int32_t port, std::int32_t mode)
{
    Read out;
    out.find = VELK_FindIDCard(port);
    CardRecord record{};
    out.read = VELK_ReadIDCard(port, &record, out.bitmap.data(), &out.bitmapLength,
                               out.fingerprint.data(), &out.fingerprintLength, mode);
    out.record = bytes_of(record);
    return out;
}

// A served port for each thread: serial ports 1 to 16, then USB ports.
std::int32_t port_of(int thread) { return thread < 16 ? 1 + thread : 1001 + thread - 16; }

class Concurrency : public testing::Test {
protected:
    void SetUp() override
    {
        moxsim_reset();
        std::vector<std::uint8_t> rgb(codec::kPixelBytes);
        for (std::size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = static_cast<std::uint8_t>(i * 13 % 256);
        std::array<std::uint8_t, VELK_PHOTO_SIZE> photo{};
        codec::encode(rgb.data(), photo.data());
        std::vector<std::uint8_t> fingerprint(VELK_FINGERPRINT_SIZE);
        for (std::size_t i = 0; i < fingerprint.size(); ++i)
            fingerprint[i] = static_cast<std::uint8_t>(i * 5 + 1);
        moxsim_set_card(sample_card(VELK_KIND_PERMANENT_RESIDENCE_V2).data(), photo.data(),
                        fingerprint.data(), static_cast<std::uint32_t>(fingerprint.size()));
        for (int t = 0; t < kThreads; ++t)
            ASSERT_EQ(VELK_OpenPort(port_of(t), 0), VELK_OK);
    }

    void TearDown() override
    {
        for (int t = 0; t < kThreads; ++t)
            VELK_ClosePort(port_of(t), 0);
        moxsim_reset();
    }
};

TEST_F(Concurrency, ThreadsGetWhatOneThreadGetsAlone)
{
    const std::vector<support::TextBlock> blocks = text_blocks();
    const std::vector<Decoded> decodedAlone = decode_all(blocks);
    const Read readAlone[2] = {read_card(port_of(0), 0), read_card(port_of(0), 1)};
    ASSERT_EQ(readAlone[0].read, VELK_OK);
    ASSERT_EQ(readAlone[1].read, VELK_OK);

    // Each thread keeps only whether all its results matched; the
    // comparison with the serial results happens on the thread itself.
    std::array<bool, kThreads> sameDecodes{};
    std::array<bool, kThreads> sameReads{};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            bool decodes = true;
            bool reads = true;
            for (int round = 0; round < kRounds; ++round) {
                decodes = decodes && decode_all(blocks) == decodedAlone;
                const std::int32_t mode = (t + round) % 2;
                reads = reads && read_card(port_of(t), mode) == readAlone[mode];
            }
            sameDecodes[t] = decodes;
            sameReads[t] = reads;
        });
    for (std::thread &thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t) {
        EXPECT_TRUE(sameDecodes[t]) << "thread " << t << " decoded differently";
        EXPECT_TRUE(sameReads[t]) << "thread " << t << " on port " << port_of(t)
                                  << " read differently";
    }
}

} // namespace
} // namespace velk::test
