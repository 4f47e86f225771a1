// Card files: what each key puts on the card, the sample cards, every fault
// (refused whole, one stderr line naming file and line, card kept), and the
// card named by MOXSIM_CARD.

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "VelkDecompose.h"
#include "card_fields.hpp"
#include "card_file_fixture.hpp"
#include "photo_codec.hpp"
#include "text_block_builder.hpp"
#include "ucs2_utf8.hpp"

namespace velk::test {
namespace {

using support::TextBlockBuilder;

using Files = std::vector<std::pair<std::string, std::string>>;

// Appends the text once per round, so zero times gives an empty string. The tables use it to hit
// sizes exactly: "ab" repeated 1025 times is 1025 bytes of hex, one more than the 1024 bytes a
// fingerprint may have.
std::string repeat(const std::string &text, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// Writes two lower-case digits per byte, high half first and without separators, so 0x0A becomes
// "0a" and never a lone "a". The result can be pasted straight after text_block_hex in a card
// file.
std::string hex_of(const Bytes &bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

// Builds the string from iterators, so zero bytes are kept. Taking the bytes as a C string would
// end at the first zero, and counting_bytes(256, 9) has one at index 247.
std::string string_of(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// Each byte is one more than the last and wraps from 255 to 0: with start 200, index 55 holds 255
// and index 56 holds 0. A run of 256 bytes holds every byte value once, so a shifted or shortened
// block cannot compare equal.
Bytes counting_bytes(std::size_t size, std::uint8_t start)
{
    Bytes bytes(size);
    for (std::size_t at = 0; at < size; ++at)
        bytes[at] = static_cast<std::uint8_t>(start + at);
    return bytes;
}

// Copies the block out, because the callers pass a temporary builder that is gone once their
// return statement ends. The two block() calls must refer to the same storage, or begin and end
// would not form a range.
Bytes block_bytes(const TextBlockBuilder &builder)
{
    return Bytes(builder.block().begin(), builder.block().end());
}

// A 102 x 126 binary PPM with a bright block in one corner.
std::string ppm_picture()
{
    // The pixels start directly after the newline behind 255, so nothing may be added to this
    // header. The loops then append 102 * 126 * 3 = 38556 bytes, row by row.
    std::string ppm = "P6\n102 126\n255\n";
    for (int y = 0; y < 126; ++y)
        for (int x = 0; x < 102; ++x) {
            // Outside the block, red grows with x up to 2 * 101 = 202 and green with y up to 2 *
            // 125 = 250, so both still fit a byte. Together with the block in one corner this
            // makes a mirrored, turned or shifted picture differ from the right one.
            const bool block = x < 40 && y < 40;
            ppm += static_cast<char>(block ? 250 : 2 * x);
            ppm += static_cast<char>(block ? 200 : 2 * y);
            ppm += static_cast<char>(block ? 20 : 100);
        }
    return ppm;
}

// Gives the photo bytes a test expects by calling the codec directly on the same file. The buffer
// must have its full size before the call, since the codec receives only a pointer to it.
Bytes packed_picture_file(const std::string &path)
{
    Bytes packed(codec::kPackedBytes);
    codec::encode_picture_file(path, packed.data());
    return packed;
}

// ---------------------------------------------------------------------------
// Text of well-formed card files.

struct GoodCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits or underscores.
    const char *name;
    std::string content;
    // Files the card file refers to, as path and content. The test writes them under these paths
    // before it loads the card.
    Files files;
    // A function instead of ready bytes, so the text builder runs inside the test and not while
    // the table is being initialised.
    std::function<Bytes()> expectedText;
};

// A text block of nothing but spaces: "2000" is one space as two bytes, low byte first, and 128 of
// them give 512 digits for 256 bytes. It must stay above the case tables, because objects in one
// source file are initialised in the order they are written.
const std::string kBlankHexBlock = repeat("2000", 128);

// Two rows, RawCharactersWriteOverFieldsInFileOrder and FieldAfterRawCharactersWritesOverThem,
// belong together: they pin that lines take effect from top to bottom, so whichever of a field and
// a raw key comes later wins. Changing the loader to apply all fields first and raw characters
// afterwards would break the second one.
const GoodCase kGoodCases[] = {
    {"FieldsOfTheKindFilledWithSpaces",
     "kind = residence-permit\nname = 陈家明\ngender = 1\npass_number = H12345678\n",
     {},
     [] {
         return block_bytes(TextBlockBuilder(VELK_KIND_RESIDENCE_PERMIT)
                                .set("name", "陈家明")
                                .set("gender", "1")
                                .set("pass_number", "H12345678"));
     }},
    {"KindAloneIsABlankCardWithItsTypeLetter",
     "kind = permanent-residence\n",
     {},
     [] { return block_bytes(TextBlockBuilder(VELK_KIND_PERMANENT_RESIDENCE)); }},
    {"QuotedValueKeepsItsSpaces",
     "kind = permanent-residence-v2\nlink = \"  1\"\nname = \" A \"\n",
     {},
     [] {
         // The quotes are dropped and the spaces inside them stay, at both ends of the value.
         // Without quotes the spaces around a value are trimmed, as the next row shows for the
         // kind.
         return block_bytes(TextBlockBuilder(VELK_KIND_PERMANENT_RESIDENCE_V2)
                                .set("link", "  1")
                                .set("name", " A "));
     }},
    {"CommentsBlanksTabsByteOrderMarkAndWindowsLineEnds",
     "\xEF\xBB\xBF# a comment\r\n\r\n  kind\t=  resident-id  \r\n   # indented\r\n"
     "name=张伟\r\naddress = 北京市 # not a comment\r\n",
     {},
     [] {
         // A # starts a comment only at the beginning of a line, after optional blanks. Behind a
         // value it is part of that value, so the address keeps it, while the carriage return at
         // the line's end is removed.
         return block_bytes(TextBlockBuilder(VELK_KIND_RESIDENT_ID)
                                .set("name", "张伟")
                                .set("address", "北京市 # not a comment"));
     }},
    {"EmptyValueLeavesTheFieldBlank",
     "kind = resident-id\nname =\n",
     {},
     [] { return block_bytes(TextBlockBuilder(VELK_KIND_RESIDENT_ID)); }},
    {"RawCharactersWriteOverFieldsInFileOrder",
     "kind = resident-id\nname = 张伟\nraw.248 = U+014A\nraw.0 = U+0041 u+42\n"
     "raw.31 = U+1234\nraw.254 = U+FFFF\n",
     {},
     [] {
         // The number after raw. is a byte offset and each character takes two bytes. raw.0 with
         // two characters fills bytes 0 to 3, raw.31 shows that an odd offset is allowed and fills
         // bytes 31 and 32, and raw.254 is the last offset where a character fits, as 254 + 2 =
         // 256. The calls follow the order of the file because later ones overwrite earlier ones.
         // "u+42" shows that a small u and fewer than four digits are accepted.
         return block_bytes(TextBlockBuilder(VELK_KIND_RESIDENT_ID)
                                .set("name", "张伟")
                                .set_chars(248, {0x014A})
                                .set_chars(0, {u'A', u'B'})
                                .set_chars(31, {0x1234})
                                .set_chars(254, {0xFFFF}));
     }},
    {"FieldAfterRawCharactersWritesOverThem",
     "kind = resident-id\nraw.0 = U+0041\nname = 张伟\n",
     {},
     [] { return block_bytes(TextBlockBuilder(VELK_KIND_RESIDENT_ID).set("name", "张伟")); }},
    {"TextBlockHexTakenAsIs",
     "text_block_hex = 00 01 02 03" + hex_of(counting_bytes(252, 4)) + "\nraw.248 = U+0059\n",
     {},
     [] {
         // The hex value is four spaced bytes, 00 to 03, followed by 252 unspaced ones from 04,
         // which makes 00 to FF. The raw line then replaces bytes 248 and 249, F8 and F9, with 59
         // 00, low byte first. It also shows that raw keys work without a kind.
         Bytes text = counting_bytes(256, 0);
         text[248] = 'Y';
         text[249] = 0;
         return text;
     }},
    {"TextBlockFileTakenAsIs",
     "text_block_file = block.bin\n",
     {{"block.bin", string_of(counting_bytes(256, 9))}},
     [] { return counting_bytes(256, 9); }},
    {"TextBlockFileInASubfolder",
     "text_block_file = sub/block.bin\n",
     {{"sub/block.bin", string_of(counting_bytes(256, 200))}},
     [] { return counting_bytes(256, 200); }},
};

// Adds only the parameter interface, because CardFileTest already brings the test base class.
// TestWithParam would bring in that base a second time.
class GoodCardFile : public CardFileTest, public testing::WithParamInterface<GoodCase> {};

TEST_P(GoodCardFile, ServesTheTextItDescribes)
{
    // The files go first, since the card file names them and is read during the load.
    for (const auto &[name, content] : GetParam().files)
        write_file(name, content);
    const LoadResult result = load_card_file(write_file("card.card", GetParam().content));
    ASSERT_EQ(result.status, MOXSIM_OK);
    // A load that succeeds must stay silent; stderr is kept for refusals.
    EXPECT_EQ(result.stderrText, "");
    // read_card finds and selects the card itself, which is needed because a load leaves the new
    // card unselected.
    EXPECT_EQ(read_card().text, GetParam().expectedText());
}

INSTANTIATE_TEST_SUITE_P(Moxsim, GoodCardFile, testing::ValuesIn(kGoodCases),
                         [](const testing::TestParamInfo<GoodCase> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Photo and fingerprint data.

TEST_F(CardFileTest, CardWithoutPhotoOrFingerprintGetsTheSampleCards)
{
    // Read before the load, while the built-in card is still the one served. It is the reference
    // for the parts that the card file leaves out.
    const CardRead sample = read_card();
    ASSERT_EQ(load_card_file(write_file("card.card", "kind = resident-id\n")).status, MOXSIM_OK);
    const CardRead card = read_card();
    EXPECT_EQ(card.photo, sample.photo);
    EXPECT_EQ(card.fingerprint, sample.fingerprint);
}

TEST_F(CardFileTest, RawPhotoAndFingerprintFilesAreFoundBesideTheCardFile)
{
    // The photo has its full 1024 bytes, but the fingerprint only 300, so the comparison below
    // also fails if a short fingerprint is padded or its length is lost.
    const Bytes photo = counting_bytes(1024, 3);
    const Bytes fingerprint = counting_bytes(300, 77);
    write_file("data/photo.bin", string_of(photo));
    write_file("data/fp.bin", string_of(fingerprint));
    // The card lies in cards/ and the photo in data/, so "../data/photo.bin" has to be resolved
    // from the folder of the card file. The fingerprint instead uses the path that path_of
    // returns, so both ways of naming a file are covered.
    const std::string card =
        write_file("cards/card.card", "kind = resident-id\nphoto_raw = ../data/photo.bin\n"
                                      "fingerprint = " +
                                          path_of("data/fp.bin") + "\n");
    ASSERT_EQ(load_card_file(card).status, MOXSIM_OK);
    const CardRead read = read_card();
    EXPECT_EQ(read.photo, photo);
    EXPECT_EQ(read.fingerprint, fingerprint);
}

TEST_F(CardFileTest, FingerprintHexGivesTheBytesAndEmptyMeansNone)
{
    // Blanks between the bytes and digits of either case are accepted, and four bytes are served
    // as four, not filled up to the full fingerprint size.
    ASSERT_EQ(load_card_file(write_file("a.card", "kind = resident-id\n"
                                                  "fingerprint_hex = 46 50 0a FF\n"))
                  .status,
              MOXSIM_OK);
    EXPECT_EQ(read_card().fingerprint, (Bytes{0x46, 0x50, 0x0A, 0xFF}));

    // An empty fingerprint_hex differs from leaving the key out: here the card has no fingerprint
    // at all, while a missing key brings the sample card's one, as
    // CardWithoutPhotoOrFingerprintGetsTheSampleCards checks.
    ASSERT_EQ(
        load_card_file(write_file("b.card", "kind = resident-id\nfingerprint_hex =\n")).status,
        MOXSIM_OK);
    EXPECT_TRUE(read_card().fingerprint.empty());
}

TEST_F(CardFileTest, PictureIsPackedByThePhotoCodec)
{
    const std::string picture = write_file("pictures/face.ppm", ppm_picture());
    ASSERT_EQ(load_card_file(write_file("card.card", "kind = resident-id\n"
                                                     "photo = pictures/face.ppm\n"))
                  .status,
              MOXSIM_OK);
    // Compares with the codec's own output for the same picture. This checks that the loader hands
    // the picture to the codec and serves the result unchanged, not that the packing itself is
    // right.
    EXPECT_EQ(read_card().photo, packed_picture_file(picture));
}

TEST_F(CardFileTest, LoadedCardIsOnTheReaderAndNotSelected)
{
    // Selects a card and then takes it away, so that the load has both states to change: it must
    // put a card back on the reader, and that card must not count as selected.
    select_card();
    moxsim_set_card_present(0);
    ASSERT_EQ(load_card_file(write_file("card.card", "kind = resident-id\n")).status, MOXSIM_OK);
    Buffers buffers;
    // The port is still open from select_card, which is why the expected refusal is about the
    // selection and not about a closed port.
    EXPECT_EQ(buffers.read_base(), MOXSIM_ERR_NOT_SELECTED);
    EXPECT_EQ(MOX_StartFindIDCard(kPort, buffers.info.data(), 0), MOXSIM_CARD_FOUND);
}

// ---------------------------------------------------------------------------
// The sample cards.

class SampleCardFile : public CardFileTest, public testing::WithParamInterface<CardKind> {};

TEST_P(SampleCardFile, LoadsAndDecodesAsItsKindWithItsPicture)
{
    // The same key names the kind in a card file and picks the sample card and its picture, so a
    // new kind needs all of them under one spelling.
    const std::string kind = support::kind_key(GetParam());
    const LoadResult result = load_card_file(sample_card_path(kind));
    ASSERT_EQ(result.status, MOXSIM_OK) << result.stderrText;

    const CardRead card = read_card();
    CardRecord record{};
    EXPECT_EQ(cardInfoDecode(card.text.data(), &record), VELK_OK);
    // The decoder works the kind out from the text alone, so this catches a sample whose text does
    // not match the kind it is filed under.
    EXPECT_EQ(record.cardKind, GetParam());
    EXPECT_EQ(card.photo, packed_picture_file(sample_picture_path(kind)));
}

INSTANTIATE_TEST_SUITE_P(Moxsim, SampleCardFile,
                         testing::Values(VELK_KIND_RESIDENT_ID, VELK_KIND_RESIDENCE_PERMIT,
                                         VELK_KIND_PERMANENT_RESIDENCE,
                                         VELK_KIND_PERMANENT_RESIDENCE_V2),
                         [](const testing::TestParamInfo<CardKind> &info) {
                             // Test names may not contain a hyphen, so "resident-id" becomes
                             // "residentid". The four names stay different from each other after
                             // that.
                             std::string name;
                             for (const char ch : std::string(support::kind_key(info.param)))
                                 if (ch != '-')
                                     name += ch;
                             return name;
                         });

TEST_F(CardFileTest, SecondLayoutSampleRebuildsItsPreviousCardNumber)
{
    ASSERT_EQ(load_card_file(sample_card_path("permanent-residence-v2")).status, MOXSIM_OK);
    CardRecord record{};
    ASSERT_EQ(cardInfoDecode(read_card().text.data(), &record), VELK_OK);
    // The card file key previous_number is refused, see the ComputedPreviousNumber row below, so
    // the number is checked in the decoded record. The size passed is that of the whole field in
    // bytes, not the number of characters in it.
    EXPECT_EQ(support::utf8_from_ucs2(record.permanentResidenceV2.previousNumber,
                                      sizeof record.permanentResidenceV2.previousNumber),
              "USA310085071216");
}

// ---------------------------------------------------------------------------
// Faulty card files.

struct BadCase {
    // Used as the test's name, under the same rules as the name in GoodCase.
    const char *name;
    std::string content;
    std::size_t line; // named in the report
    // Files to create next to the card. An empty list is the point of the rows whose names end in
    // Missing, since the file they name must not exist.
    Files files;
};

const std::string kKind = "kind = resident-id\n";

// Many rows sit just past a limit. Cutting two digits from the blank block leaves 255 bytes and
// adding "00" makes 257. raw.256 starts behind the block, and raw.254 with two characters would
// need bytes 254 to 257. When two keys exclude each other, the later line is blamed. In the UTF-8
// rows, C3 is followed by a byte that cannot continue it, E4 BA lacks its third byte, and F0 9F 98
// 80 is valid but lies above U+FFFF, which two bytes cannot hold.
const BadCase kBadCases[] = {
    {"LineWithoutEquals", kKind + "name 张伟\n", 2, {}},
    {"LineWithoutKey", kKind + " = 张伟\n", 2, {}},
    {"DuplicateKey", kKind + "name = 张伟\n\nname = 李娜\n", 4, {}},
    {"DuplicateKind", kKind + kKind, 2, {}},
    {"UnknownKind", "# a passport\nkind = passport\n", 2, {}},
    {"KindInOtherCase", "kind = Resident-ID\n", 1, {}},
    {"UnknownKey", kKind + "nickname = 伟\n", 2, {}},
    {"FieldOfAnotherKind", kKind + "latin_name = ZHANG WEI\n", 2, {}},
    {"ComputedPreviousNumber", "kind = permanent-residence-v2\nprevious_number = USA\n", 2, {}},
    {"FieldWithoutKind", "text_block_hex = " + kBlankHexBlock + "\nname = 张伟\n", 2, {}},
    {"NeitherKindNorTextBlock", "# nothing\nfingerprint_hex = 00\n", 0, {}},
    {"EmptyFile", "", 0, {}},
    {"ValueTooLong", kKind + "name = " + repeat("张", 16) + "\n", 2, {}},
    {"CodeTooLong", kKind + "gender = 12\n", 2, {}},
    {"QuotedValueTooLong", "kind = permanent-residence-v2\nlink = \"  12\"\n", 2, {}},
    {"BadUtf8", kKind + "name = \xC3\x28\n", 2, {}},
    {"TruncatedUtf8", kKind + "address = 北\xE4\xBA\n", 2, {}},
    {"CharacterOutsideUcs2", kKind + "name = \xF0\x9F\x98\x80\n", 2, {}},
    {"KindAndTextBlock", kKind + "text_block_hex = " + kBlankHexBlock + "\n", 2, {}},
    {"TwoTextBlocks",
     "text_block_file = block.bin\n\ntext_block_hex = " + kBlankHexBlock + "\n",
     3,
     {{"block.bin", std::string(256, ' ')}}},
    {"TextBlockHexTooShort", "text_block_hex = " + kBlankHexBlock.substr(2) + "\n", 1, {}},
    {"TextBlockHexTooLong", "text_block_hex = " + kBlankHexBlock + "00\n", 1, {}},
    {"TextBlockHexNotHex", "text_block_hex = zz" + kBlankHexBlock.substr(2) + "\n", 1, {}},
    {"TextBlockFileTooShort",
     "text_block_file = block.bin\n",
     1,
     {{"block.bin", std::string(255, ' ')}}},
    {"TextBlockFileMissing", "text_block_file = block.bin\n", 1, {}},
    {"RawOffsetPastTheEnd", kKind + "raw.256 = U+0041\n", 2, {}},
    {"RawOffsetNotANumber", kKind + "raw.x = U+0041\n", 2, {}},
    {"RawOffsetMissing", kKind + "raw. = U+0041\n", 2, {}},
    {"RawCharactersPastTheEnd", kKind + "raw.254 = U+0041 U+0042\n", 2, {}},
    {"RawCodeWithoutPrefix", kKind + "raw.248 = 014A\n", 2, {}},
    {"RawCodeTooLong", kKind + "raw.248 = U+1014A\n", 2, {}},
    {"RawCodeNotHex", kKind + "raw.248 = U+01G4\n", 2, {}},
    {"RawWithoutCharacters", kKind + "raw.248 =\n", 2, {}},
    {"PictureMissing", kKind + "photo = missing.png\n", 2, {}},
    {"PictureNotAPicture", kKind + "photo = junk.png\n", 2, {{"junk.png", "not a picture"}}},
    {"PhotoRawTooShort",
     kKind + "photo_raw = photo.bin\n",
     2,
     {{"photo.bin", std::string(1023, 'p')}}},
    {"PhotoRawTooLong",
     kKind + "photo_raw = photo.bin\n",
     2,
     {{"photo.bin", std::string(1025, 'p')}}},
    {"PhotoRawMissing", kKind + "photo_raw = photo.bin\n", 2, {}},
    {"PhotoAndPhotoRaw",
     kKind + "photo_raw = photo.bin\nphoto = face.ppm\n",
     3,
     {{"photo.bin", std::string(1024, 'p')}, {"face.ppm", ppm_picture()}}},
    {"FingerprintFileTooLong",
     kKind + "fingerprint = fp.bin\n",
     2,
     {{"fp.bin", std::string(1025, 'f')}}},
    {"FingerprintFileMissing", kKind + "fingerprint = fp.bin\n", 2, {}},
    {"FingerprintHexTooLong", kKind + "fingerprint_hex = " + repeat("ab", 1025) + "\n", 2, {}},
    {"FingerprintHexOdd", kKind + "fingerprint_hex = abc\n", 2, {}},
    {"FingerprintFileAndHex",
     kKind + "fingerprint_hex = 00\nfingerprint = fp.bin\n",
     3,
     {{"fp.bin", "f"}}},
};

class BadCardFile : public CardFileTest, public testing::WithParamInterface<BadCase> {
protected:
    // A card of the test's own, selected, so that a failed load can be
    // seen to leave card and selection alone.
    void SetUp() override
    {
        // Has to come first: a reset would remove the card and the selection made below.
        CardFileTest::SetUp();
        const Bytes photo(1024, 0x11);
        // Leaves the fingerprint out on purpose. The built-in card has one, so a read with
        // fingerprint length 0 shows that this card is still served.
        moxsim_set_card(marker_.data(), photo.data(), nullptr, 0);
        // Selecting comes after moxsim_set_card, because setting a card drops any selection.
        select_card();
    }

    const Bytes marker_ = counting_bytes(256, 0x40);
};

// Runs the whole refusal contract on each faulty file: the status, the form of the report, and
// then a read that succeeds only if the card and its selection from SetUp have survived.
TEST_P(BadCardFile, IsRefusedWithOneLineNamingFileAndLine)
{
    for (const auto &[name, content] : GetParam().files)
        write_file(name, content);
    const std::string path = write_file("bad.card", GetParam().content);
    const LoadResult result = load_card_file(path);

    EXPECT_EQ(result.status, MOXSIM_ERR_CARD_FILE);
    const std::string prefix = "moxsim: " + path + ":" + std::to_string(GetParam().line) + ": ";
    EXPECT_EQ(result.stderrText.substr(0, prefix.size()), prefix) << result.stderrText;
    // The 1 stands for the closing newline, so at least one character of explanation has to follow
    // the prefix.
    EXPECT_GT(result.stderrText.size(), prefix.size() + 1) << "says what is wrong";
    // The first newline must be the last character, which rules out both a second line and a
    // missing line end. It depends on the checks above for empty output, where find returns npos
    // and size() - 1 wraps to the same value.
    EXPECT_EQ(result.stderrText.find('\n'), result.stderrText.size() - 1) << "one line";

    Buffers buffers;
    // Reads without finding or selecting again. An assertion that stops the test, because the
    // buffers hold only stains if the read fails.
    ASSERT_EQ(buffers.read_with_fingerprint(), MOXSIM_OK) << "still selected";
    EXPECT_EQ(buffers.text_read(), marker_);
    EXPECT_EQ(buffers.photo_read(), Bytes(1024, 0x11));
    EXPECT_EQ(buffers.fingerprintLen, 0u);
}

INSTANTIATE_TEST_SUITE_P(Moxsim, BadCardFile, testing::ValuesIn(kBadCases),
                         [](const testing::TestParamInfo<BadCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(CardFileTest, MissingCardFileIsReportedForTheWholeFile)
{
    const std::string path = path_of("absent.card");
    const LoadResult result = load_card_file(path);
    EXPECT_EQ(result.status, MOXSIM_ERR_CARD_FILE);
    EXPECT_EQ(result.stderrText.rfind("moxsim: " + path + ":0: ", 0), 0u) << result.stderrText;
}

TEST_F(CardFileTest, NullPathIsRefused)
{
    const CardRead sample = read_card();
    testing::internal::CaptureStderr();
    // Calls the C function directly, since a std::string may not be built from a null pointer.
    EXPECT_EQ(moxsim_load_card_file(nullptr), MOXSIM_ERR_CARD_FILE);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_EQ(read_card().text, sample.text);
}

// ---------------------------------------------------------------------------
// The card named by MOXSIM_CARD.

TEST_F(CardFileTest, ResetLoadsTheCardNamedByMoxsimCard)
{
    // The variable has to be set before the reset, because the reset is what reads it.
    set_environment("MOXSIM_CARD", sample_card_path("residence-permit").c_str());
    moxsim_reset();
    const CardRead card = read_card();
    // Byte 248 holds the card's type letter. J marks the residence permit, and the check with the
    // empty variable below shows that the built-in card has another one, so the two cannot be
    // confused.
    EXPECT_EQ(card.text[248], 'J');

    set_environment("MOXSIM_CARD", "");
    moxsim_reset();
    EXPECT_NE(read_card().text[248], 'J') << "empty means the sample card";
}

// MOXSIM_CARD names a file with a value too long for its field.
class UnusableMoxsimCardTest : public CardFileTest {
protected:
    // Leaves each test with a reader whose card could not be loaded. The base set-up runs before
    // the variable is set, and the capture starts before the reset because the report is printed
    // during it.
    void SetUp() override
    {
        CardFileTest::SetUp();
        path_ = write_file("bad.card", "kind = resident-id\nname = " + repeat("x", 20) + "\n");
        set_environment("MOXSIM_CARD", path_.c_str());
        testing::internal::CaptureStderr();
        moxsim_reset();
        said_ = testing::internal::GetCapturedStderr();
    }

    std::string path_;
    // What the reset in SetUp printed, and nothing from later calls.
    std::string said_;
};

TEST_F(UnusableMoxsimCardTest, IsReportedOnceNamingFileAndLine)
{
    EXPECT_EQ(said_.rfind("moxsim: " + path_ + ":2: ", 0), 0u) << said_;
    EXPECT_EQ(said_.find('\n'), said_.size() - 1) << said_;
}

TEST_F(UnusableMoxsimCardTest, EndsWhenACardIsLoaded)
{
    ASSERT_EQ(load_card_file(sample_card_path("permanent-residence")).status, MOXSIM_OK);
    // The type letter of the loaded card shows both that the reader works again and that it serves
    // this card instead of falling back to the built-in one.
    EXPECT_EQ(read_card().text[248], 'I');
}

TEST_F(UnusableMoxsimCardTest, EndsWhenACardIsSet)
{
    const Bytes text = counting_bytes(256, 1);
    // Setting a card from memory clears the error as a good load does, although MOXSIM_CARD still
    // names the faulty file.
    moxsim_set_card(text.data(), nullptr, nullptr, 0);
    EXPECT_EQ(read_card().text, text);
}

TEST_F(UnusableMoxsimCardTest, DoesNotEndWhenALoadFails)
{
    EXPECT_EQ(load_card_file(path_of("absent.card")).status, MOXSIM_ERR_CARD_FILE);
    // A failed load keeps the reader as it was, and here that means still unusable. Opening the
    // port is enough to see it, as even this first call fails.
    EXPECT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_ERR_CARD_FILE);
}

TEST_F(CardFileTest, MissingMoxsimCardFileIsUnusableToo)
{
    set_environment("MOXSIM_CARD", path_of("absent.card").c_str());
    testing::internal::CaptureStderr();
    moxsim_reset();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("moxsim: " + path_of("absent.card") + ":0: ", 0), 0u) << said;
    EXPECT_EQ(MOX_OpenPort(kPort, 0), MOXSIM_ERR_CARD_FILE);
}

class UnusableMoxsimCard : public UnusableMoxsimCardTest,
                           public testing::WithParamInterface<FunctionCase> {};

TEST_P(UnusableMoxsimCard, FailsEveryFunctionWithoutAnotherReport)
{
    // The unserved port would otherwise be refused as invalid, so running both ports shows that
    // the card error is checked before the port.
    for (const std::int32_t port : {kPort, kUnservedPort}) {
        Buffers buffers;
        testing::internal::CaptureStderr();
        EXPECT_EQ(GetParam().call(port, 0, buffers), MOXSIM_ERR_CARD_FILE) << port;
        // The report was already printed at the reset in SetUp. Later calls return the status and
        // must stay silent.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        expect_untouched(buffers);
    }
}

TEST_P(UnusableMoxsimCard, ForcedStatusStillComesFirst)
{
    // With the port test above this fixes the order of checks: a forced status first, then the
    // unusable card, then the port.
    moxsim_force_status(GetParam().function, -5);
    Buffers buffers;
    EXPECT_EQ(GetParam().call(kPort, 0, buffers), -5);
}

INSTANTIATE_TEST_SUITE_P(Moxsim, UnusableMoxsimCard, testing::ValuesIn(kFunctionCases),
                         function_name);

} // namespace
} // namespace velk::test
