// Where VelkDecompose.dll finds the photo decoder on Windows, and that it
// never leaves it loaded.
//
// The executable runs once per folder layout (see CMakeLists.txt); the
// argument --layout=<name> says which layout it was started in, and so
// whether the decoder must be found. Each layout is first checked to be
// what its name says, so that a pass cannot come from a decoder lying
// somewhere else by accident.

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkDecompose.h"
#include "moxsim.h"
#include "text_block_builder.hpp"

namespace {

constexpr wchar_t kDecoderName[] = L"DLL_File.dll";
constexpr std::int32_t kPort = MOXSIM_DEFAULT_PORT;
constexpr std::int32_t kUnwrittenLength = -7;

// Where the decoder sits in each layout. The decoder may never be found
// through the current folder or PATH, whatever a plain LoadLibrary would do.
enum class Layout {
    outputFolder,      // the build's output folder: library and decoder together
    besideLibrary,     // only beside VelkDecompose.dll, which is elsewhere than the application
    besideApplication, // only beside the application
    currentFolder,     // only in the current folder
    onPath,            // only in a folder on PATH
    withoutUnpack,     // beside the library, but a build that lacks unpack
};

struct LayoutInfo {
    const char *name;
    Layout layout;
};

constexpr LayoutInfo kLayouts[] = {
    {"output-folder", Layout::outputFolder},
    {"beside-library", Layout::besideLibrary},
    {"beside-application", Layout::besideApplication},
    {"current-folder", Layout::currentFolder},
    {"on-path", Layout::onPath},
    {"without-unpack", Layout::withoutUnpack},
};

Layout g_layout = Layout::outputFolder;

bool decoder_usable()
{
    return g_layout == Layout::outputFolder || g_layout == Layout::besideLibrary ||
           g_layout == Layout::besideApplication;
}

bool decoder_is_loaded() { return GetModuleHandleW(kDecoderName) != nullptr; }

std::wstring folder_of_module(HMODULE module)
{
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    std::wstring file(path.data(), length);
    return file.substr(0, file.find_last_of(L"\\/") + 1);
}

std::wstring current_folder()
{
    std::vector<wchar_t> path(32768);
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    std::wstring folder(path.data(), length);
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

bool decoder_in(const std::wstring &folder)
{
    return GetFileAttributesW((folder + kDecoderName).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string narrow(const std::wstring &text) { return std::string(text.begin(), text.end()); }

// ---------------------------------------------------------------------------
// The layout itself.

class LayoutCheck : public ::testing::Test {
protected:
    std::wstring application = folder_of_module(nullptr);
    std::wstring library = folder_of_module(GetModuleHandleW(L"VelkDecompose.dll"));
    std::wstring current = current_folder();
};

TEST_F(LayoutCheck, DecoderSitsWhereTheLayoutSays)
{
    SCOPED_TRACE("application " + narrow(application) + ", library " + narrow(library) +
                 ", current " + narrow(current));
    const bool besideLibrary = decoder_in(library);
    const bool besideApplication = decoder_in(application);
    switch (g_layout) {
    case Layout::outputFolder:
        EXPECT_TRUE(besideLibrary);
        break;
    case Layout::besideLibrary:
    case Layout::withoutUnpack:
        EXPECT_NE(library, application);
        EXPECT_TRUE(besideLibrary);
        EXPECT_FALSE(besideApplication);
        break;
    case Layout::besideApplication:
        EXPECT_NE(library, application);
        EXPECT_FALSE(besideLibrary);
        EXPECT_TRUE(besideApplication);
        break;
    case Layout::currentFolder:
        EXPECT_FALSE(besideLibrary);
        EXPECT_FALSE(besideApplication);
        EXPECT_TRUE(decoder_in(current));
        break;
    case Layout::onPath:
        EXPECT_FALSE(besideLibrary);
        EXPECT_FALSE(besideApplication);
        EXPECT_FALSE(decoder_in(current));
        break;
    }
}

// Where the decoder is out of bounds, a plain LoadLibrary would still find
// it: the layout really offers the trap that the library has to avoid.
TEST_F(LayoutCheck, PlainSearchWouldFindAnOutOfBoundsDecoder)
{
    if (g_layout != Layout::currentFolder && g_layout != Layout::onPath)
        GTEST_SKIP() << "the decoder is within the library's search here";
    HMODULE careless = LoadLibraryW(kDecoderName);
    ASSERT_NE(careless, nullptr);
    FreeLibrary(careless);
    EXPECT_FALSE(decoder_is_loaded());
}

// ---------------------------------------------------------------------------
// Reads: the result in this layout, and no decoder left behind after any
// of the ways VELK_ReadIDCard can return.

struct ReadCase {
    const char *name;
    std::function<void()> prepare; // sets up the reader before the card is found and selected
    std::int32_t mode;
    StatusCode withDecoder;    // where the decoder is found and has unpack
    StatusCode withoutDecoder; // where it is not found or lacks unpack
};

// A card with valid text and a photo that is not a packed photo.
void card_with_unreadable_photo()
{
    velk::support::TextBlockBuilder text(VELK_KIND_RESIDENT_ID);
    text.set("gender", "1").set("nation", "01");
    const std::array<std::uint8_t, VELK_PHOTO_SIZE> zeros{};
    moxsim_set_card(text.data(), zeros.data(), nullptr, 0);
}

void text_with_bad_gender()
{
    velk::support::TextBlockBuilder text(VELK_KIND_RESIDENT_ID);
    text.set("gender", "7").set("nation", "01");
    std::array<std::uint8_t, VELK_PHOTO_SIZE> photo{};
    moxsim_set_card(text.data(), photo.data(), nullptr, 0);
}

const ReadCase kReadCases[] = {
    {"SampleCardTextAndPhoto", [] {}, 0, VELK_OK, VELK_ERR_DECODER_MISSING},
    {"SampleCardWithFingerprint", [] {}, 1, VELK_OK, VELK_ERR_DECODER_MISSING},
    {"UnreadablePhoto", card_with_unreadable_photo, 0, VELK_ERR_DECODER_FAILED,
     VELK_ERR_DECODER_MISSING},
    {"ReaderFails", [] { moxsim_force_status(MOXSIM_READ_BASE_MSG, MOXSIM_ERR_NOT_SELECTED); }, 0,
     MOXSIM_ERR_NOT_SELECTED, MOXSIM_ERR_NOT_SELECTED},
    {"TextFailsToDecode", text_with_bad_gender, 0, VELK_ERR_GENDER, VELK_ERR_GENDER},
    {"UnknownMode", [] {}, 2, VELK_ERR_ARGUMENT, VELK_ERR_ARGUMENT},
};

class DecoderSearch : public ::testing::TestWithParam<ReadCase> {
protected:
    void SetUp() override
    {
        moxsim_reset();
        ASSERT_EQ(VELK_OpenPort(kPort, 0), VELK_OK);
        GetParam().prepare();
        // Selecting after the card is replaced: a new card is not selected.
        ASSERT_EQ(VELK_FindIDCard(kPort), VELK_OK);
    }

    void TearDown() override
    {
        VELK_ClosePort(kPort, 0);
        moxsim_reset();
    }

    StatusCode read(std::int32_t mode)
    {
        return VELK_ReadIDCard(kPort, &record, bmp.data(), &bmpLen, fingerprint.data(),
                               &fingerprintLen, mode);
    }

    CardRecord record{};
    std::vector<std::uint8_t> bmp = std::vector<std::uint8_t>(VELK_PHOTO_BMP_SIZE);
    std::int32_t bmpLen = kUnwrittenLength;
    std::vector<std::uint8_t> fingerprint = std::vector<std::uint8_t>(VELK_FINGERPRINT_SIZE);
    std::uint32_t fingerprintLen = 0;
};

TEST_P(DecoderSearch, ResultFollowsTheLayoutAndNoDecoderStaysLoaded)
{
    const ReadCase &c = GetParam();
    const StatusCode expected = decoder_usable() ? c.withDecoder : c.withoutDecoder;
    ASSERT_FALSE(decoder_is_loaded());

    EXPECT_EQ(read(c.mode), expected);

    EXPECT_FALSE(decoder_is_loaded()) << "DLL_File.dll still loaded after the read returned";
    if (expected == VELK_OK) {
        EXPECT_EQ(bmpLen, VELK_PHOTO_BMP_SIZE);
        EXPECT_EQ(std::memcmp(bmp.data(), "BM", 2), 0);
    } else {
        EXPECT_EQ(bmpLen, kUnwrittenLength);
    }
    if (expected == VELK_ERR_DECODER_MISSING || expected == VELK_ERR_DECODER_FAILED) {
        EXPECT_NE(record.cardKind, 0) << "the record is filled before the photo is decoded";
    }
}

INSTANTIATE_TEST_SUITE_P(AllReturns, DecoderSearch, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase> &info) {
                             return std::string(info.param.name);
                         });

bool select_layout(std::string_view argument)
{
    constexpr std::string_view prefix = "--layout=";
    if (argument.substr(0, prefix.size()) != prefix)
        return false;
    for (const LayoutInfo &info : kLayouts)
        if (argument.substr(prefix.size()) == info.name) {
            g_layout = info.layout;
            return true;
        }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (!select_layout(argv[i])) {
            std::fprintf(stderr, "unknown argument %s; usage: %s [--layout=<name>]\n", argv[i],
                         argv[0]);
            return 2;
        }
    return RUN_ALL_TESTS();
}
