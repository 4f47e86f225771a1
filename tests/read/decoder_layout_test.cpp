// Reads against a copy of the library whose folder has no usable photo
// decoder. Run by the test definitions that set up such a folder; skipped
// otherwise.

#include <cstdlib>
#include <string>

#include "read_fixture.hpp"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace velk::test {
namespace {

std::string layout()
{
    const char *value = std::getenv("VELK_TEST_DECODER_LAYOUT");
    return value != nullptr ? value : "";
}

class DecoderLayout : public CardOnReader {
protected:
    void SetUp() override
    {
        if (layout().empty())
            GTEST_SKIP() << "needs a decoder layout folder";
        CardOnReader::SetUp();
    }
};

TEST_F(DecoderLayout, LibraryComesFromTheLayoutFolder)
{
#if !defined(_WIN32)
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&VELK_ReadIDCard), &info), 0);
    EXPECT_NE(std::string(info.dli_fname).find("/decoder-variants/" + layout() + "/"),
              std::string::npos)
        << info.dli_fname;
#endif
}

TEST_F(DecoderLayout, MissingDecoderOrUnpackKeepsTheRecordAndLeavesTheBitmapAlone)
{
    for (std::int32_t mode : {0, 1}) {
        ASSERT_EQ(VELK_FindIDCard(kPort), VELK_OK);
        ReadOutput out;
        EXPECT_EQ(out.read(mode), VELK_ERR_DECODER_MISSING);
        EXPECT_EQ(bytes_of(out.record), bytes_of(decoded()));
        EXPECT_TRUE(out.bmp_untouched());
        EXPECT_FALSE(decoder_is_loaded());
    }
}

} // namespace
} // namespace velk::test
