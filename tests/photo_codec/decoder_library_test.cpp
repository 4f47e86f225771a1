// The built decoder libraries as the reader library meets them: loaded at
// run time and looked up by name.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "pictures.hpp"
#include "export.hpp"
#include "photo_codec.hpp"

namespace velk::codec::test {
namespace {

// A loaded library, released when it goes out of scope.
class Library {
public:
    // A failed load does not throw but leaves handle_ null, so callers check loaded() before
    // asking for symbols. On the dlopen side, RTLD_NOW makes unresolved functions fail here and
    // not at the first call, and RTLD_LOCAL keeps the library's symbols out of other lookups.
    explicit Library(const std::string &path)
#ifdef _WIN32
        : handle_(LoadLibraryA(path.c_str()))
#else
        : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
#endif
    {
    }
    ~Library()
    {
        if (handle_ == nullptr)
            return;
#ifdef _WIN32
        FreeLibrary(handle_);
#else
        dlclose(handle_);
#endif
    }
    // A copy would release the same handle a second time. Declaring these also leaves the class
    // without a move.
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    bool loaded() const { return handle_ != nullptr; }

    // Gives null for a name that is not exported. The pointer may be used only while this Library
    // is alive.
    void *symbol(const char *name) const
    {
#ifdef _WIN32
        return reinterpret_cast<void *>(GetProcAddress(handle_, name));
#else
        return dlsym(handle_, name);
#endif
    }

private:
#ifdef _WIN32
    HMODULE handle_;
#else
    void *handle_;
#endif
};

using Unpack = int(VELK_DECODER_CALL *)(const unsigned char *photo, unsigned char *pixels,
                                        int argument);

// What every caller passes; the buffer is sized like the photo's bitmap.
constexpr int kArgument = 4112;
// Larger than the decoded pixels, so the tail after kPixelBytes shows any write beyond them.
constexpr std::size_t kCallerBuffer = 38862;

class DecoderLibrary : public testing::Test {
protected:
    // Declared first and so destroyed last: the library stays loaded for as long as unpack and the
    // buffers exist.
    Library library{VELK_TEST_DECODER_LIBRARY};
    Unpack unpack = nullptr;
    std::vector<std::uint8_t> photo = packed(flat({200, 120, 60}));
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kCallerBuffer, 0xC3);

    // A fatal failure here keeps the test body from running, so the tests can call unpack without
    // checking it.
    void SetUp() override
    {
        ASSERT_TRUE(library.loaded()) << VELK_TEST_DECODER_LIBRARY;
        unpack = reinterpret_cast<Unpack>(library.symbol("unpack"));
        ASSERT_NE(unpack, nullptr);
    }
};

TEST_F(DecoderLibrary, UnpackGivesTheDecodedPixelsAndWritesNoFurther)
{
    ASSERT_EQ(unpack(photo.data(), buffer.data(), kArgument), 1);
    const std::vector<std::uint8_t> expected = decoded(photo);
    // Compares just the length of expected; the tail of the buffer is checked next.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + kPixelBytes, buffer.end(),
                            [](std::uint8_t b) { return b == 0xC3; }));
}

TEST_F(DecoderLibrary, UnpackPassesOnTheCodecFailures)
{
    std::vector<std::uint8_t> badVersion = photo;
    badVersion[kVersionOffset] = 7;
    std::vector<std::uint8_t> badMagic = photo;
    badMagic[0] = 'X';
    // The return value tells the cases apart: 1 is success, 2 an unknown version and 0 bad magic.
    // Both calls share the buffer, so the last check covers both.
    EXPECT_EQ(unpack(badVersion.data(), buffer.data(), kArgument), 2);
    EXPECT_EQ(unpack(badMagic.data(), buffer.data(), kArgument), 0);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(kCallerBuffer, 0xC3));
}

TEST_F(DecoderLibrary, UnpackRefusesNullBuffers)
{
    EXPECT_EQ(unpack(nullptr, buffer.data(), kArgument), 0);
    EXPECT_EQ(unpack(photo.data(), nullptr, kArgument), 0);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(kCallerBuffer, 0xC3));
}

// DecoderLibrary already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would add a second Test base.
class WrongArgument : public DecoderLibrary, public testing::WithParamInterface<int> {};

// A caller that passes anything but 4112 must fail against the stand-in,
// not only against the real decoder.
TEST_P(WrongArgument, IsRefusedAndLeavesPixelsAlone)
{
    // The photo and the buffer are valid, which leaves the argument as the sole reason for the 0.
    EXPECT_EQ(unpack(photo.data(), buffer.data(), GetParam()), 0);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(kCallerBuffer, 0xC3));
}

// Covers both neighbours of 4112, its negative, and 0x101000, which is 4112 (0x1010) shifted up by
// one byte.
INSTANTIATE_TEST_SUITE_P(Values, WrongArgument, testing::Values(0, 4111, 4113, -4112, 0x101000, 1));

// Only unpack is exported: the codec's own functions stay inside.
TEST_F(DecoderLibrary, ExportsNoCodecInternals)
{
    // The names GCC and Clang on Linux give to velk::codec::decode and encode, each taking a const
    // and a mutable unsigned char pointer.
    EXPECT_EQ(library.symbol("_ZN4velk5codec6decodeEPKhPh"), nullptr);
    EXPECT_EQ(library.symbol("_ZN4velk5codec6encodeEPKhPh"), nullptr);
}

TEST(DecoderVariants, NoUnpackLoadsButLacksUnpack)
{
    const Library library(VELK_TEST_NO_UNPACK_LIBRARY);
    // Loading has to succeed first, or the missing symbol would prove nothing about the exports.
    ASSERT_TRUE(library.loaded()) << VELK_TEST_NO_UNPACK_LIBRARY;
    EXPECT_EQ(library.symbol("unpack"), nullptr);
    EXPECT_NE(library.symbol("Unpack"), nullptr) << "a decoder library, only misspelt";
}

TEST(DecoderVariants, AbsentFolderExistsWithoutADecoder)
{
    const std::filesystem::path folder = VELK_TEST_ABSENT_DIR;
    // Without this check a missing folder would also satisfy the next line, since nothing exists
    // inside it.
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    EXPECT_FALSE(std::filesystem::exists(folder / VELK_TEST_DECODER_FILE_NAME));
}

} // namespace
} // namespace velk::codec::test
