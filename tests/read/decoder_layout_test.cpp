// Reads against a copy of the library in a folder layout of its own, where
// the photo decoder beside it is missing, lacks unpack or is the only good
// one, or lies only on the loader's search path. Run by the test
// definitions that set up such a layout; skipped otherwise.

#include <cstdlib>
#include <cstring>
#include <string>

#include "read_fixture.hpp"
#include "system_decoder.hpp"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace velk::test {
namespace {

// Whether the library can find a usable decoder in each layout.
struct Layout {
    const char *name;
    bool decoderUsable;
};

constexpr Layout kLayouts[] = {
    // No decoder beside the library nor on the search path.
    {"absent", false},
    // Beside the library, a decoder without unpack.
    {"no-unpack", false},
    // Beside the library a good decoder; one without unpack in a folder
    // named earlier on LD_LIBRARY_PATH, which must not win.
    {"beside-first", true},
    // None beside the library; a good one on LD_LIBRARY_PATH only.
    {"on-search-path", true},
};

std::string layout_name()
{
    const char *value = std::getenv("VELK_TEST_DECODER_LAYOUT");
    return value != nullptr ? value : "";
}

const Layout *find_layout(const std::string &name)
{
    for (const Layout &layout : kLayouts) {
        if (name == layout.name)
            return &layout;
    }
    return nullptr;
}

class DecoderLayout : public CardOnReader {
protected:
    void SetUp() override
    {
        if (layout_name().empty())
            GTEST_SKIP() << "needs a decoder layout folder";
        layout_ = find_layout(layout_name());
        ASSERT_NE(layout_, nullptr) << "unknown decoder layout " << layout_name();
        CardOnReader::SetUp();
    }

    const Layout *layout_ = nullptr;
};

TEST_F(DecoderLayout, LibraryComesFromTheLayoutFolder)
{
#if !defined(_WIN32)
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&VELK_ReadIDCard), &info), 0);
    EXPECT_NE(std::string(info.dli_fname).find("/decoder-variants/" + layout_name() + "/"),
              std::string::npos)
        << info.dli_fname;
#endif
}

TEST_F(DecoderLayout, MissingDecoderOrUnpackKeepsTheRecordAndLeavesTheBitmapAlone)
{
    if (layout_->decoderUsable)
        GTEST_SKIP() << "the library finds a usable decoder in this layout";
    if (const std::string installed =
            layout_name() == "absent" ? system_decoder(VELK_DECODER_FILE) : "";
        !installed.empty())
        GTEST_SKIP() << "the system's own " << installed
                     << " is found by the loader's search, so no decoder can be absent here";
    for (std::int32_t mode : {0, 1}) {
        ASSERT_EQ(VELK_FindIDCard(kPort), VELK_OK);
        ReadOutput out;
        EXPECT_EQ(out.read(mode), VELK_ERR_DECODER_MISSING);
        EXPECT_EQ(bytes_of(out.record), bytes_of(decoded()));
        EXPECT_TRUE(out.bmp_untouched());
        EXPECT_FALSE(decoder_is_loaded());
    }
}

TEST_F(DecoderLayout, FoundDecoderGivesTheWholeRecordAndBitmap)
{
    if (!layout_->decoderUsable)
        GTEST_SKIP() << "no usable decoder in this layout";
    for (std::int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(VELK_FindIDCard(kPort), VELK_OK);
        ReadOutput out;
        ASSERT_EQ(out.read(mode), VELK_OK);
        EXPECT_EQ(bytes_of(out.record), bytes_of(decoded()));
        EXPECT_EQ(out.bmpLen, VELK_PHOTO_BMP_SIZE);
        EXPECT_EQ(out.bitmap(), reference_bitmap(photo_));
        EXPECT_FALSE(decoder_is_loaded());
    }
}

} // namespace
} // namespace velk::test
