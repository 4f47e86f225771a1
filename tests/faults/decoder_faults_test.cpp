// Every way the photo decoder can fail, in either read mode: what the read
// returns, what it leaves in the record, the photo and length and the
// fingerprint buffers, and that the decoder is released again.
//
// The cases for a missing decoder or a decoder without unpack run against
// a copy of the library in a folder laid out that way (CMakeLists.txt
// registers one run per layout, naming it in VELK_TEST_FAULT_LAYOUT);
// the other cases run against the library beside the real decoder.

#include <cstdlib>
#include <string>
#include <tuple>

#include "read_fixture.hpp"
#include "system_decoder.hpp"

namespace velk::test {
namespace {

std::string layout_under_test()
{
    const char *value = std::getenv("VELK_TEST_FAULT_LAYOUT");
    return value != nullptr ? value : "";
}

struct DecoderFaultCase {
    const char *name;
    const char *layout; // decoder folder layout the case needs; "" the normal one
    void (*spoil)(Photo &);
    StatusCode status;
};

void keep(Photo &) {}
void bad_magic(Photo &photo) { photo.fill(0); }
void unknown_version(Photo &photo) { photo[codec::kVersionOffset] = codec::kVersion + 1; }

const DecoderFaultCase kDecoderFaults[] = {
    {"DecoderAbsent", "absent", keep, VELK_ERR_DECODER_MISSING},
    {"UnpackMissing", "no-unpack", keep, VELK_ERR_DECODER_MISSING},
    {"NotAPackedPhoto", "", bad_magic, VELK_ERR_DECODER_FAILED},
    {"UnknownPhotoVersion", "", unknown_version, VELK_ERR_DECODER_FAILED},
};

class DecoderFault
    : public CardOnReader,
      public testing::WithParamInterface<std::tuple<DecoderFaultCase, std::int32_t>> {
protected:
    void SetUp() override
    {
        if (layout_under_test() != std::get<0>(GetParam()).layout)
            GTEST_SKIP() << "runs with the decoder layout '" << std::get<0>(GetParam()).layout
                         << "'";
        if (const std::string installed =
                layout_under_test() == "absent" ? system_decoder(VELK_DECODER_FILE) : "";
            !installed.empty())
            GTEST_SKIP() << "the system's own " << installed
                         << " is found by the loader's search, so no decoder can be absent here";
        CardOnReader::SetUp();
    }
};

TEST_P(DecoderFault, KeepsTheRecordLeavesThePhotoAloneAndReleasesTheDecoder)
{
    const auto [fault, mode] = GetParam();
    Photo photo = sample_photo();
    fault.spoil(photo);
    replace_card(text_, photo);

    ReadOutput out;
    EXPECT_EQ(out.read(mode), fault.status);
    EXPECT_EQ(bytes_of(out.record), bytes_of(decoded()));
    EXPECT_TRUE(out.bmp_untouched());
    EXPECT_FALSE(decoder_is_loaded());
    if (mode == 0) {
        EXPECT_TRUE(out.fingerprint_untouched());
        return;
    }
    // The reader wrote the fingerprint data before the photo step failed.
    const std::vector<std::uint8_t> fp = sample_fingerprint();
    EXPECT_EQ(out.fingerprintLen, fp.size());
    EXPECT_TRUE(std::equal(fp.begin(), fp.end(), out.fingerprint.begin()));
    for (std::size_t at = fp.size(); at < out.fingerprint.size(); ++at)
        ASSERT_EQ(out.fingerprint[at], kStain) << "written past the fingerprint data at " << at;
}

INSTANTIATE_TEST_SUITE_P(Faults, DecoderFault,
                         testing::Combine(testing::ValuesIn(kDecoderFaults), testing::Values(0, 1)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_Mode" +
                                    std::to_string(std::get<1>(info.param));
                         });

} // namespace
} // namespace velk::test
