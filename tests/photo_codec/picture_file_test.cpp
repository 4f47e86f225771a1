// Pictures of any size into the codec, and the sample photos through it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "picture_file.hpp"
#include "pictures.hpp"
#include "photo_codec.hpp"

namespace velk::codec::test {
namespace {

namespace fs = std::filesystem;

// Builds width * height RGB triples, row by row without padding, which is the layout
// scale_to_photo is given throughout these tests.
std::vector<std::uint8_t> filled(std::size_t width, std::size_t height, Rgb colour)
{
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < width * height; ++i)
        rgb.insert(rgb.end(), colour.begin(), colour.end());
    return rgb;
}

// Expects whole triples. An empty vector passes, so a caller that cares about the size checks it
// separately, as FlatPictureStaysFlat does.
bool all_pixels_are(const std::vector<std::uint8_t> &rgb, Rgb colour)
{
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        if (rgb[i] != colour[0] || rgb[i + 1] != colour[1] || rgb[i + 2] != colour[2])
            return false;
    return true;
}

struct Size {
    std::size_t width, height;
};

class AnySize : public testing::TestWithParam<Size> {};

// Whatever the size, a flat picture stays exactly that colour: the area
// weights of every output pixel add up, and no pixel outside is read.
TEST_P(AnySize, FlatPictureStaysFlat)
{
    const auto [width, height] = GetParam();
    const Rgb colour{10, 200, 77};
    // The temporary from filled lives until the end of this full statement, so its data pointer
    // stays valid during the call.
    const std::vector<std::uint8_t> scaled =
        scale_to_photo(filled(width, height, colour).data(), width, height);
    ASSERT_EQ(scaled.size(), kPixelBytes);
    EXPECT_TRUE(all_pixels_are(scaled, colour));
}

// The sizes range from a single pixel that must be enlarged to pictures that must be shrunk. 101
// by 127 misses the photo size by one in each direction, and 1000 by 3 leaves a crop of only 3 *
// 102 / 126, about 2.4 source columns.
INSTANTIATE_TEST_SUITE_P(Sizes, AnySize,
                         testing::Values(Size{1, 1}, Size{7, 5}, Size{150, 185}, Size{101, 127},
                                         Size{1000, 3}, Size{3, 1000}, Size{640, 480}));

TEST(ScaleToPhoto, PhotoSizedPictureIsKeptAsIs)
{
    // Red holds the column and green the row, so a pixel that moved, even by one place, no longer
    // matches. Both stay below 256 and need no wrapping.
    const Picture p = picture([](std::size_t x, std::size_t y) {
        return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                   static_cast<std::uint8_t>(x ^ y)};
    });
    EXPECT_EQ(scale_to_photo(p.data(), kWidth, kHeight), p);
}

TEST(ScaleToPhoto, HalvingAveragesEachTwoByTwoBlock)
{
    constexpr std::size_t width = 2 * kWidth, height = 2 * kHeight;
    std::vector<std::uint8_t> rgb(3 * width * height);
    const auto value = [](std::size_t x, std::size_t y, std::size_t c) {
        // The steps of 37, 11 and 101 differ, so mixing up columns, rows or channels changes the
        // averages.
        return static_cast<std::uint8_t>((x * 37 + y * 11 + c * 101) % 256);
    };
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                rgb[3 * (y * width + x) + c] = value(x, y, c);

    const std::vector<std::uint8_t> scaled = scale_to_photo(rgb.data(), width, height);
    for (std::size_t y = 0; y < kHeight; ++y)
        for (std::size_t x = 0; x < kWidth; ++x)
            for (std::size_t c = 0; c < 3; ++c) {
                // The bytes are promoted to int, so a sum of up to 1020 does not wrap. The first
                // block's red values are 0, 37, 11 and 48, which add up to 96 and average 24.
                const int sum = value(2 * x, 2 * y, c) + value(2 * x + 1, 2 * y, c) +
                                value(2 * x, 2 * y + 1, c) + value(2 * x + 1, 2 * y + 1, c);
                // Adding 2 before dividing by 4 rounds to the nearest value, where plain integer
                // division would round down.
                ASSERT_EQ(scaled[3 * (y * kWidth + x) + c], (sum + 2) / 4)
                    << x << "," << y << "," << c;
            }
}

struct Stripes {
    std::string name;
    // The side that is divided into stripes must be a multiple of three for the stripes to be
    // equal.
    std::size_t width, height;
    bool vertical; // stripes side by side
};

class CentredCrop : public testing::TestWithParam<Stripes> {};

// Three stripes, each as wide (or tall) as the cropped picture: only the
// middle one may show.
TEST_P(CentredCrop, KeepsOnlyTheMiddle)
{
    const Stripes s = GetParam();
    constexpr Rgb outer{255, 0, 0}, middle{0, 160, 0};
    std::vector<std::uint8_t> rgb;
    for (std::size_t y = 0; y < s.height; ++y)
        for (std::size_t x = 0; x < s.width; ++x) {
            const std::size_t along = s.vertical ? x : y;
            // For the 306-pixel-wide picture a third is 102, so columns 102 to 203 are the middle
            // stripe, exactly the centred crop.
            const std::size_t third = (s.vertical ? s.width : s.height) / 3;
            const Rgb c = along >= third && along < 2 * third ? middle : outer;
            rgb.insert(rgb.end(), c.begin(), c.end());
        }
    // The comparison is exact: a crop one source column or row off would mix in red and fail.
    EXPECT_TRUE(all_pixels_are(scale_to_photo(rgb.data(), s.width, s.height), middle));
}

// The large case is 612 by 252. Its crop of 204 by 252 is then halved, so cropping and scaling are
// tested together.
INSTANTIATE_TEST_SUITE_P(Shapes, CentredCrop,
                         testing::Values(Stripes{"wide", 3 * kWidth, kHeight, true},
                                         Stripes{"wide_and_large", 3 * 204, 252, true},
                                         Stripes{"tall", kWidth, 3 * kHeight, false}),
                         [](const auto &info) { return info.param.name; });

// Files for one test, removed afterwards.
class PictureFile : public testing::Test {
protected:
    // The folder carries the running test's name, so different tests do not share files even when
    // run at the same time. The fixture is built while its test is current, which is why the name
    // is available here.
    fs::path folder = fs::temp_directory_path() /
                      ("velk-photo-codec-" +
                       std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));

    // A folder left behind by an interrupted run is no error here; it is simply used again.
    PictureFile() { fs::create_directories(folder); }
    ~PictureFile() override { fs::remove_all(folder); }

    std::string write(const std::string &name, const std::string &bytes) const
    {
        const fs::path path = folder / name;
        // Binary mode keeps Windows from turning each byte 10 into two bytes. The stream is a
        // temporary, so the file is flushed and closed before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

// Builds a binary PNM file: kind, size, the maximum 255 and then the raw samples after a single
// newline. The caller supplies three samples per pixel for P6 and one for P5; the count is not
// checked. A 3 by 4 P5 has an 11-byte header and 12 samples.
std::string pnm(const char *kind, std::size_t width, std::size_t height,
                const std::vector<std::uint8_t> &samples)
{
    return std::string(kind) + "\n" + std::to_string(width) + " " + std::to_string(height) +
           "\n255\n" + std::string(samples.begin(), samples.end());
}

TEST_F(PictureFile, ColourPpmIsScaledLikeItsPixels)
{
    std::vector<std::uint8_t> rgb(3 * 60 * 50);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>(i * 13);
    const std::string path = write("colour.ppm", pnm("P6", 60, 50, rgb));
    // Going through the file must give the same bytes as scaling the samples directly, so header
    // parsing cannot shift or drop any.
    EXPECT_EQ(load_picture_file(path), scale_to_photo(rgb.data(), 60, 50));
}

TEST_F(PictureFile, GreyPgmBecomesEqualChannels)
{
    const std::string path = write("grey.pgm", pnm("P5", 3, 4, std::vector<std::uint8_t>(12, 93)));
    EXPECT_TRUE(all_pixels_are(load_picture_file(path), {93, 93, 93}));
}

// Transparent parts come out on white, as on a printed card.
TEST_F(PictureFile, HalfTransparentRedLiesOnWhite)
{
    // Red stays at 255 because both layers have it in full. Green and blue come from the white
    // alone: with an alpha of 128, for example, 255 * 127 / 255 leaves 127.
    EXPECT_TRUE(all_pixels_are(load_picture_file(VELK_TEST_DATA "/half-red.png"), {255, 127, 127}));
}

TEST_F(PictureFile, FailuresNameTheFile)
{
    const std::string missing = (folder / "missing.png").string();
    // The name ends in .png but the content is plain text, so opening the file works and decoding
    // it has to fail.
    const std::string notAPicture =
        write("notes.png", "these are not the pixels you are looking for");
    std::ifstream sample(VELK_TEST_SAMPLE_PICTURES "/resident-id.png", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string png((std::istreambuf_iterator<char>(sample)),
                          std::istreambuf_iterator<char>());
    // Half of a real PNG begins correctly and then ends early, which tests a failure in the middle
    // of decoding.
    const std::string truncated = write("cut.png", png.substr(0, png.size() / 2));
    for (const std::string &path : {missing, notAPicture, truncated}) {
        std::uint8_t bytes[kPackedBytes];
        try {
            encode_picture_file(path, bytes);
            // ADD_FAILURE does not stop the test, so the remaining paths are still tried.
            ADD_FAILURE() << "no error for " << path;
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
}

// Serves both as the parameter list and as the set each sample is compared against, so a picture
// added here is held to both checks.
const char *const kSamples[] = {"resident-id.png", "residence-permit.png",
                                "permanent-residence.png", "permanent-residence-v2.png"};

std::string sample_path(const std::string &name)
{
    return std::string(VELK_TEST_SAMPLE_PICTURES) + "/" + name;
}

// Measured 3.9 (silhouette) to 14.3 (line drawing) per channel sample.
constexpr double kSampleMeanBound = 16.0;

class SamplePicture : public testing::TestWithParam<const char *> {};

// A sample photo packed and unpacked stays close to its picture, and closer
// to it than to any other sample: it is recognisably itself.
TEST_P(SamplePicture, RoundTripsRecognisably)
{
    // The loaded picture is already cropped and scaled to photo size, so the difference measures
    // the codec and not the scaling.
    const Picture original = load_picture_file(sample_path(GetParam()));
    std::vector<std::uint8_t> bytes(kPackedBytes);
    encode_picture_file(sample_path(GetParam()), bytes.data());
    const std::vector<std::uint8_t> pixels = decoded(bytes);

    const Difference own = difference(original, pixels.data());
    EXPECT_LE(own.meanAbsolute, kSampleMeanBound);
    for (const char *other : kSamples) {
        // One side is made a std::string so that the text is compared and not the two pointers.
        if (std::string(other) == GetParam())
            continue;
        const Difference toOther = difference(load_picture_file(sample_path(other)), pixels.data());
        // The factor of three demands a clear gap: a sample with an error of 14.3 must be more
        // than 42.9 away from each of the others.
        EXPECT_LT(own.meanAbsolute, toOther.meanAbsolute / 3) << "looks like " << other;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
// The extension is cut off and hyphens are replaced, so resident-id.png becomes resident_id.
INSTANTIATE_TEST_SUITE_P(Samples, SamplePicture, testing::ValuesIn(kSamples), [](const auto &info) {
    std::string name = info.param;
    name = name.substr(0, name.find('.'));
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

} // namespace
} // namespace velk::codec::test
