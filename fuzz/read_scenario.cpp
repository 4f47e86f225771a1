/*
 * Turns a byte string into one simulated card read, runs it through VELK_ReadIDCard and works out
 * separately what the call should have returned and written. The bytes become a Scenario, which
 * prepares the reader, picks the arguments and later predicts the result. The call works on
 * stained buffers, so a missing write shows up as well as a wrong one. The checks read the
 * reader's call counts, which is why the reader is reset before the setup and again only after the
 * checks. Each check returns a sentence for its first mismatch, or an empty string.
 */
#include "read_scenario.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "VelkDecompose.h"
#include "decode_model.hpp"
#include "moxsim.h"
#include "photo_codec.hpp"
#include "loader_spy.hpp"
#include "reference_bitmap.hpp"
#include "sample_photo.hpp"

namespace velk::fuzz {
namespace {

constexpr std::uint8_t kStain = 0xA5;
constexpr std::size_t kGuard = 32;
constexpr std::uint32_t kFingerprintBytes = VELK_FINGERPRINT_SIZE;

// The order is part of the input layout: scenario_from casts bits 0..1 of the setup byte straight
// to this type, so the four values must stay 0 to 3.
enum class Condition : std::uint8_t { ready, unservedPort, notSelected, nullFingerprint };
// Cast from bits 2..3 of the setup byte, so the order is fixed here too.
enum class PhotoSource : std::uint8_t { sample, raw, sampleXored, sampleHeader };

using PhotoBytes = std::array<std::uint8_t, VELK_PHOTO_SIZE>;
using Bytes = std::vector<std::uint8_t>;

struct Limits {
    std::uint32_t text;
    std::uint32_t photo;
    std::uint32_t fingerprint;
};

struct Scenario {
    std::int32_t mode = 0;
    std::int32_t port = MOXSIM_DEFAULT_PORT;
    Condition condition = Condition::ready;
    bool forced = false;
    std::int32_t forcedStatus = 0;
    // UINT32_MAX stands for no limit, because as_written and check_fingerprint take the smaller of
    // the limit and the buffer size.
    Limits limits{UINT32_MAX, UINT32_MAX, UINT32_MAX};
    bool nullRecord = false;
    bool nullBmp = false;
    bool nullBmpLen = false;
    TextBytes text{};
    PhotoBytes photo{};
};

// Input bytes with zeros past the end.
class InputBytes {
public:
    InputBytes(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t at(std::size_t i) const { return i < size_ ? data_[i] : 0; }
    // Starts at the highest byte and shifts down to the lowest: bytes 34 12 (hex) give 0x1234. At
    // most four bytes fit the result, and bytes past the end read as zero.
    std::uint32_t le(std::size_t at, int bytes) const
    {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | this->at(at + static_cast<std::size_t>(i));
        return value;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
};

bool is_served(std::int32_t port)
{
    return (port >= 1 && port <= 16) || (port >= 1001 && port <= 1016);
}

// Maps the pick onto the 32 ports that is_served accepts: 15 gives port 16, 16 gives 1001, 31
// gives 1016, and 32 starts again at 1.
std::int32_t served_port(std::uint32_t pick)
{
    const auto index = static_cast<std::int32_t>(pick % 32);
    return index < 16 ? 1 + index : 1001 + index - 16;
}

PhotoBytes photo_from(const InputBytes &in, PhotoSource source)
{
    constexpr std::size_t from = kScenarioHeaderBytes + VELK_TEXT_BLOCK_SIZE;
    PhotoBytes photo = source == PhotoSource::raw ? PhotoBytes{} : test::sample_photo();
    // With sampleHeader only the first four bytes are replaced, so the rest of the sample photo
    // survives behind an arbitrary header.
    const std::size_t count = source == PhotoSource::sampleHeader ? 4 : photo.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (source == PhotoSource::sampleXored)
            photo[i] ^= in.at(from + i);
        else if (source != PhotoSource::sample)
            photo[i] = in.at(from + i);
    }
    return photo;
}

Scenario scenario_from(const std::uint8_t *data, std::size_t size)
{
    const InputBytes in(data, size);
    const std::uint8_t flags = in.at(0);
    const std::uint8_t setup = in.at(1);
    Scenario s;
    // Bit 1 wins over bit 0. The four-byte mode can be negative or large, which is how the
    // rejection of invalid modes is reached, but it can also happen to be 0 or 1.
    s.mode = (flags & 2) != 0 ? static_cast<std::int32_t>(in.le(4, 4)) : (flags & 1);
    s.condition = static_cast<Condition>(setup & 3);
    const std::uint32_t portBits = in.le(2, 2);
    if (s.condition == Condition::unservedPort) {
        // The 16 bits are taken as signed, so 0xFFFF becomes port -1. A value that happens to be
        // served is negated, 5 becoming -5, which is_served refuses because it accepts positive
        // ports only.
        const auto port = static_cast<std::int32_t>(static_cast<std::int16_t>(portBits));
        s.port = is_served(port) ? -port : port;
    } else {
        s.port = served_port(portBits);
    }
    s.forced = (flags & 4) != 0;
    s.forcedStatus = static_cast<std::int32_t>(in.le(8, 4));
    if ((flags & 8) != 0)
        s.limits = {in.le(12, 2), in.le(14, 2), in.le(16, 2)};
    if ((flags & 16) != 0) {
        s.nullRecord = (setup & 16) != 0;
        s.nullBmp = (setup & 32) != 0;
        s.nullBmpLen = (setup & 64) != 0;
    }
    for (std::size_t i = 0; i < s.text.size(); ++i)
        s.text[i] = in.at(kScenarioHeaderBytes + i);
    s.photo = photo_from(in, static_cast<PhotoSource>(setup >> 2 & 3));
    return s;
}

// A caller's buffer with stained guard bytes on both sides.
class Guarded {
public:
    // One allocation holds guard, buffer and guard, so a write up to 32 bytes outside the buffer
    // lands in memory owned here and is found by guards_intact.
    explicit Guarded(std::size_t size) : bytes_(kGuard + size + kGuard, kStain), size_(size) {}
    std::uint8_t *data() { return bytes_.data() + kGuard; }
    const std::uint8_t *data() const { return bytes_.data() + kGuard; }
    std::size_t size() const { return size_; }
    bool guards_intact() const
    {
        const auto stained = [](std::uint8_t b) { return b == kStain; };
        return std::all_of(bytes_.begin(), bytes_.begin() + kGuard, stained) &&
               std::all_of(bytes_.end() - kGuard, bytes_.end(), stained);
    }
    // Covers the guards as well as the buffer. A write of the stain value itself cannot be told
    // from no write.
    bool untouched() const
    {
        return std::all_of(bytes_.begin(), bytes_.end(),
                           [](std::uint8_t b) { return b == kStain; });
    }
    // The first count bytes must match and the rest of the buffer must still be stained, so
    // writing too much fails as well as writing wrong data. count must not exceed the buffer size.
    bool holds(const std::uint8_t *expected, std::size_t count) const
    {
        return std::equal(expected, expected + count, data()) &&
               std::all_of(data() + count, data() + size_,
                           [](std::uint8_t b) { return b == kStain; });
    }
    template <typename T> T value() const
    {
        T out;
        std::memcpy(&out, data(), sizeof out);
        return out;
    }

private:
    Bytes bytes_;
    std::size_t size_;
};

struct Buffers {
    Guarded record{VELK_RECORD_SIZE};
    Guarded bmp{VELK_PHOTO_BMP_SIZE};
    Guarded bmpLen{sizeof(std::int32_t)};
    Guarded fingerprint{kFingerprintBytes};
    Guarded fingerprintLen{sizeof(std::uint32_t)};

    bool guards_intact() const
    {
        return record.guards_intact() && bmp.guards_intact() && bmpLen.guards_intact() &&
               fingerprint.guards_intact() && fingerprintLen.guards_intact();
    }
};

bool valid_mode(std::int32_t mode) { return mode == 0 || mode == 1; }

// Modes other than 1 fall to the plain read. For an invalid mode the choice has no effect on the
// result, since check_rejected requires that neither function is called.
MoxsimFunction read_function(std::int32_t mode)
{
    return mode == 1 ? MOXSIM_READ_BASE_FP_MSG : MOXSIM_READ_BASE_MSG;
}

// What the simulated reader answers, as moxsim.h describes it; each
// scenario sets up at most one reason to fail.
StatusCode reader_status(const Scenario &s)
{
    // A forced status comes first because the forced function returns it without looking at port,
    // selection or buffers.
    if (s.forced)
        return s.forcedStatus;
    switch (s.condition) {
    case Condition::unservedPort:
        return MOXSIM_ERR_PORT_INVALID;
    case Condition::notSelected:
        return MOXSIM_ERR_NOT_SELECTED;
    case Condition::nullFingerprint:
        // Null fingerprint buffers are an error only in mode 1; a mode 0 read does not use them
        // and must succeed.
        return s.mode == 1 ? MOXSIM_ERR_NULL_BUFFER : MOXSIM_OK;
    case Condition::ready:
        break;
    }
    return MOXSIM_OK;
}

// `data` as far as the reader writes it into a zeroed buffer.
template <std::size_t N>
std::array<std::uint8_t, N> as_written(const std::array<std::uint8_t, N> &data, std::uint32_t limit,
                                       bool written)
{
    // Bytes the reader did not deliver stay zero: a limit of 100 on the 256-byte text leaves 100
    // card bytes and 156 zeros. With written false the whole block is zero.
    std::array<std::uint8_t, N> out{};
    if (written)
        std::copy_n(data.begin(), std::min<std::size_t>(N, limit), out.begin());
    return out;
}

std::string setup_reader(const Scenario &s)
{
    moxsim_reset();
    moxsim_set_card(s.text.data(), s.photo.data(), test::sample_fingerprint().data(),
                    kFingerprintBytes);
    moxsim_set_write_limits(s.limits.text, s.limits.photo, s.limits.fingerprint);
    // An unserved port is left unopened, so the read itself has to report it. In the other
    // conditions a failed open is a setup problem, not a finding about the read.
    if (s.condition != Condition::unservedPort && VELK_OpenPort(s.port, 0) != VELK_OK)
        return "setup: port " + std::to_string(s.port) + " did not open";
    // notSelected stops after opening the port: VELK_FindIDCard would also select the card and
    // remove the condition under test.
    if (s.condition != Condition::unservedPort && s.condition != Condition::notSelected &&
        VELK_FindIDCard(s.port) != VELK_OK)
        return "setup: no card found on port " + std::to_string(s.port);
    if (s.forced)
        moxsim_force_status(read_function(s.mode), s.forcedStatus);
    return {};
}

StatusCode read(const Scenario &s, Buffers &b)
{
    const bool noFingerprint = s.condition == Condition::nullFingerprint;
    return VELK_ReadIDCard(
        s.port, s.nullRecord ? nullptr : reinterpret_cast<CardRecord *>(b.record.data()),
        s.nullBmp ? nullptr : b.bmp.data(),
        s.nullBmpLen ? nullptr : reinterpret_cast<std::int32_t *>(b.bmpLen.data()),
        noFingerprint ? nullptr : b.fingerprint.data(),
        noFingerprint ? nullptr : reinterpret_cast<std::uint32_t *>(b.fingerprintLen.data()),
        s.mode);
}

std::string expect_status(StatusCode actual, StatusCode expected)
{
    if (actual == expected)
        return {};
    return "returned " + std::to_string(actual) + ", expected " + std::to_string(expected);
}

std::string check_rejected(StatusCode status, const Buffers &b)
{
    if (auto problem = expect_status(status, VELK_ERR_ARGUMENT); !problem.empty())
        return problem;
    if (!b.record.untouched() || !b.bmp.untouched() || !b.bmpLen.untouched() ||
        !b.fingerprint.untouched() || !b.fingerprintLen.untouched())
        return "a rejected call wrote into a buffer";
    // Argument checks must come before any read, so the two counts together have to be zero.
    if (moxsim_call_count(MOXSIM_READ_BASE_MSG) + moxsim_call_count(MOXSIM_READ_BASE_FP_MSG) != 0)
        return "a rejected call reached the reader";
    return {};
}

std::string check_fingerprint(const Scenario &s, StatusCode readerStatus, const Buffers &b)
{
    // A forced status writes nothing even when it is VELK_OK, so the fingerprint buffers must then
    // keep their stain in mode 1 too.
    if (s.mode != 1 || readerStatus != VELK_OK || s.forced) {
        if (!b.fingerprint.untouched() || !b.fingerprintLen.untouched())
            return "fingerprint buffers written without a fingerprint read";
        return {};
    }
    // The reader fills the caller's buffer directly, so undelivered bytes remain stained, not
    // zero. A limit of 300 means 300 card bytes, 724 stained ones and a reported length of 300.
    const auto count = std::min<std::uint32_t>(kFingerprintBytes, s.limits.fingerprint);
    if (!b.fingerprint.holds(test::sample_fingerprint().data(), count))
        return "fingerprint data is not the card's";
    if (b.fingerprintLen.value<std::uint32_t>() != count)
        return "fingerprint length is not the reader's";
    return {};
}

std::string check_photo_steps(const Scenario &s, StatusCode status, const Buffers &b)
{
    const PhotoBytes photo = as_written(s.photo, s.limits.photo, !s.forced);
    Bytes pixels(VELK_PHOTO_BMP_SIZE, 0);
    if (codec::decode(photo.data(), pixels.data()) != codec::kDecoded) {
        if (auto problem = expect_status(status, VELK_ERR_DECODER_FAILED); !problem.empty())
            return problem;
        if (!b.bmp.untouched() || !b.bmpLen.untouched())
            return "photo written although the decoder failed";
        return {};
    }
    if (auto problem = expect_status(status, VELK_OK); !problem.empty())
        return problem;
    const Bytes bitmap = test::reference_bitmap_of(pixels.data());
    if (!b.bmp.holds(bitmap.data(), bitmap.size()))
        return "photo is not the BMP of the decoded pixels";
    // The length is 54 bytes of headers plus 126 rows of 308 bytes, each row being 102 * 3 = 306
    // bytes padded to a multiple of four.
    if (b.bmpLen.value<std::int32_t>() != VELK_PHOTO_BMP_SIZE)
        return "photoBmpLen is not 38862";
    return {};
}

std::string check_read(const Scenario &s, StatusCode status, const Buffers &b)
{
    const MoxsimFunction used = read_function(s.mode);
    const MoxsimFunction unused = s.mode == 1 ? MOXSIM_READ_BASE_MSG : MOXSIM_READ_BASE_FP_MSG;
    if (moxsim_call_count(used) != 1 || moxsim_call_count(unused) != 0)
        return "the reader's read functions were not called once, as the mode says";

    const StatusCode readerStatus = reader_status(s);
    // Checked before the status because the reader delivers the fingerprint during its read: it
    // must be there even if decoding the text or photo fails afterwards.
    if (auto problem = check_fingerprint(s, readerStatus, b); !problem.empty())
        return problem;
    // The source of a status matters, not just its value. A forced 162 equals VELK_ERR_GENDER, yet
    // as a reader failure it must leave the record untouched, while a real gender error leaves it
    // partly filled.
    if (readerStatus != VELK_OK) {
        if (auto problem = expect_status(status, readerStatus); !problem.empty())
            return problem;
        if (!b.record.untouched() || !b.bmp.untouched() || !b.bmpLen.untouched())
            return "a failed reader call left something written";
        return {};
    }

    // A forced VELK_OK delivers no text, so the model gets 256 zero bytes. They select the
    // resident identity card and hold no valid gender code, so VELK_ERR_GENDER is expected.
    const ModelResult decoded = model_decode(as_written(s.text, s.limits.text, !s.forced));
    // Compared before the status is looked at, because a failed decode also has a defined record:
    // what was filled up to the failure.
    if (!std::equal(decoded.record.begin(), decoded.record.end(), b.record.data()))
        return "record is not the decoded text (status " + std::to_string(status) + ")";
    if (decoded.status != VELK_OK) {
        if (auto problem = expect_status(status, decoded.status); !problem.empty())
            return problem;
        if (!b.bmp.untouched() || !b.bmpLen.untouched())
            return "photo written although decoding failed";
        return {};
    }
    return check_photo_steps(s, status, b);
}

} // namespace

std::string read_violation(const std::uint8_t *data, std::size_t size)
{
    const Scenario s = scenario_from(data, size);
    if (auto problem = setup_reader(s); !problem.empty())
        return problem;

    Buffers buffers;
    const StatusCode status = read(s, buffers);
    std::string problem;
    // Guards and the decoder's release must hold whatever the outcome, so they come first. Invalid
    // arguments are tested next because they take precedence over the reader's state: a null
    // record on an unserved port must give VELK_ERR_ARGUMENT, not the reader's error.
    if (!buffers.guards_intact())
        problem = "written outside a caller's buffer";
    else if (test::decoder_is_loaded())
        problem = "photo decoder still loaded after the call";
    else if (!valid_mode(s.mode) || s.nullRecord || s.nullBmp || s.nullBmpLen)
        problem = check_rejected(status, buffers);
    else
        problem = check_read(s, status, buffers);

    if (s.condition != Condition::unservedPort)
        VELK_ClosePort(s.port, 0);
    moxsim_reset();
    if (problem.empty())
        return {};
    return "mode " + std::to_string(s.mode) + ", port " + std::to_string(s.port) + ": " + problem;
}

} // namespace velk::fuzz
