// The simulated reader: the reader library's functions and the controls of
// moxsim.h. All of its state is one Reader behind one lock: calls are short
// and copy at most a few kilobytes, so one lock costs nothing and keeps the
// order of calls from different threads easy to reason about.

#include "moxapi.h"
#include "moxsim.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "card_file.hpp"
#include "outside_controls.hpp"
#include "port_claim.hpp"
#include "sample_card.hpp"

namespace velk::moxsim {
namespace {

struct PortRange {
    std::int32_t first;
    std::int32_t last;
};

// Serial ports first, then USB ports.
constexpr PortRange kPortRanges[] = {{1, 16}, {1001, 1016}};
constexpr std::size_t kPortCount = 32;

constexpr std::uint32_t kBaudRates[] = {9600, 19200, 38400, 57600, 115200};

constexpr char kSamId[] = "05.01-20240315-0000000001-2203000117";
static_assert(sizeof kSamId <= MOX_SAM_ID_SIZE);

// What the search and the selection report about the card. Every byte is
// non-zero, so a caller can see exactly how far the reader wrote.
constexpr std::uint8_t kFindInfo[MOX_CARD_INFO_SIZE] = {0x9F, 0x01, 0x23, 0x45,
                                                        0x67, 0x89, 0xAB, 0xCD};
// What a reader of the kind that cannot tell cards apart writes for every
// card (MOXSIM_SERIALS_SAME).
constexpr std::uint8_t kSameSerial[MOX_CARD_INFO_SIZE] = {0x90, 0x10, 0x32, 0x54,
                                                          0x76, 0x98, 0xBA, 0xDC};

constexpr std::uint32_t kNoLimit = std::numeric_limits<std::uint32_t>::max();

struct Port {
    bool open = false;
    PortClaim claim; // held while open, against other processes
    std::uint32_t baud = MOXSIM_DEFAULT_BAUD;
    bool found = false;
    bool selected = false;
};

struct FunctionRecord {
    std::uint32_t count = 0;
    std::optional<MoxsimCall> last;
    std::optional<std::int32_t> forced;
};

struct WriteLimits {
    std::uint32_t text = kNoLimit;
    std::uint32_t photo = kNoLimit;
    std::uint32_t fingerprint = kNoLimit;
};

struct Reader {
    std::array<Port, kPortCount> ports{};
    // The one port the reader is plugged into; nothing: every port.
    std::optional<std::int32_t> pluggedPort;
    std::optional<std::int32_t> environmentPort; // MOXSIM_PORT
    std::array<FunctionRecord, MOXSIM_FUNCTION_COUNT> functions{};
    WriteLimits limits;
    CardData card;
    bool cardPresent = true;
    bool cardFileUnusable = false; // MOXSIM_CARD named a file that failed
    std::string controlCardFile;   // the card file the control file last loaded
    MoxsimSerials serials = MOXSIM_SERIALS_PER_CARD;
};

std::mutex gLock;
std::optional<Reader> gReader; // built on first use, under gLock
ControlFile gControlFile;      // under gLock
CallLog gCallLog;              // under gLock

void report(const CardFileError &error) { std::fprintf(stderr, "%s\n", error.what()); }

CardData card_from(const CardFile &file)
{
    return {file.text, file.photo ? *file.photo : sample_photo(),
            file.fingerprint ? *file.fingerprint : sample_fingerprint()};
}

// MOXSIM_PORT: a port number, or nothing when unset. Text that is no
// number ends the process, as a bad control line does.
std::optional<std::int32_t> environment_port()
{
    const char *text = std::getenv("MOXSIM_PORT");
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    const std::optional<std::int32_t> port = decimal_number(text);
    if (!port) {
        std::fprintf(stderr, "moxsim: MOXSIM_PORT=%s: not a port number\n", text);
        std::abort();
    }
    return port;
}

// The state of a fresh load: the card of MOXSIM_CARD, or the sample card,
// on the port of MOXSIM_PORT.
Reader fresh_reader()
{
    Reader reader;
    reader.environmentPort = reader.pluggedPort = environment_port();
    const char *path = std::getenv("MOXSIM_CARD");
    if (path == nullptr || *path == '\0') {
        reader.card = sample_card();
        return reader;
    }
    try {
        reader.card = card_from(parse_card_file(path));
    } catch (const CardFileError &error) {
        report(error);
        reader.cardFileUnusable = true;
    }
    return reader;
}

// Call with gLock held.
Reader &reader()
{
    if (!gReader)
        gReader.emplace(fresh_reader());
    return *gReader;
}

// Nothing for a port the reader is not plugged into.
Port *port_of(Reader &reader, std::int32_t number)
{
    if (reader.pluggedPort && number != *reader.pluggedPort)
        return nullptr;
    std::size_t base = 0;
    for (const PortRange &range : kPortRanges) {
        if (number >= range.first && number <= range.last)
            return &reader.ports[base + static_cast<std::size_t>(number - range.first)];
        base += static_cast<std::size_t>(range.last - range.first + 1);
    }
    return nullptr;
}

void forget_selections(Reader &reader)
{
    for (Port &port : reader.ports)
        port.found = port.selected = false;
}

void install_card(Reader &reader, CardData card)
{
    reader.card = std::move(card);
    reader.cardPresent = true;
    reader.cardFileUnusable = false;
    forget_selections(reader);
}

bool is_function(MoxsimFunction function)
{
    const int index = static_cast<int>(function);
    return index >= 0 && index < MOXSIM_FUNCTION_COUNT;
}

bool is_supported_baud(std::uint32_t baud)
{
    return std::find(std::begin(kBaudRates), std::end(kBaudRates), baud) != std::end(kBaudRates);
}

MoxsimCall call_of(std::int32_t port, std::int32_t flag,
                   std::initializer_list<const void *> pointers = {}, std::uint32_t value0 = 0,
                   std::uint32_t value1 = 0)
{
    MoxsimCall call{};
    call.port = port;
    call.flag = flag;
    call.values[0] = value0;
    call.values[1] = value1;
    std::copy(pointers.begin(), pointers.end(), call.pointers);
    return call;
}

// The state a control file asks for (outside_controls.hpp). A card file it
// names that cannot be used ends the process, as a bad control line does.
void apply_outside_controls(Reader &state)
{
    std::optional<Controls> controls = gControlFile.poll();
    if (!controls)
        return;
    if (!controls->cardFile.empty() && controls->cardFile != state.controlCardFile) {
        try {
            install_card(state, card_from(parse_card_file(controls->cardFile)));
        } catch (const CardFileError &error) {
            report(error);
            std::abort();
        }
        state.controlCardFile = controls->cardFile;
    }
    for (std::size_t index = 0; index < state.functions.size(); ++index)
        state.functions[index].forced = controls->forced[index];
    const std::optional<std::int32_t> plugged =
        controls->port ? controls->port : state.environmentPort;
    if (plugged != state.pluggedPort) {
        // Unplugged and plugged in elsewhere: every port starts afresh.
        state.pluggedPort = plugged;
        for (Port &port : state.ports)
            port = Port{};
    }
    state.serials = controls->serials;
    state.cardPresent = controls->cardPresent;
    if (!state.cardPresent)
        forget_selections(state);
}

// Every reader function runs through here: counted and recorded first,
// then a forced result, then an unusable card file, and only then the
// function's own work.
template <typename Operation>
std::int32_t serve(MoxsimFunction function, const MoxsimCall &call, Operation operation)
{
    const std::lock_guard<std::mutex> lock(gLock);
    Reader &state = reader();
    apply_outside_controls(state);
    gCallLog.record(function, call.port);
    FunctionRecord &record = state.functions[function];
    ++record.count;
    record.last = call;
    if (record.forced)
        return *record.forced;
    if (state.cardFileUnusable)
        return MOXSIM_ERR_CARD_FILE;
    return operation(state);
}

// The same for the functions that need an open port.
template <typename Operation>
std::int32_t serve_open_port(MoxsimFunction function, const MoxsimCall &call, Operation operation)
{
    return serve(function, call, [&](Reader &state) -> std::int32_t {
        Port *port = port_of(state, call.port);
        if (port == nullptr)
            return MOXSIM_ERR_PORT_INVALID;
        if (!port->open)
            return MOXSIM_ERR_PORT_NOT_OPEN;
        return operation(state, *port);
    });
}

std::int32_t write_card_info(const std::uint8_t (&info)[MOX_CARD_INFO_SIZE], std::uint8_t *out,
                             std::int32_t status)
{
    std::copy(std::begin(info), std::end(info), out);
    return status;
}

// The card's own serial: FNV-1a over everything the card holds, so that
// each card file has one of its own, the same on every load. No byte is
// zero, so that a caller sees exactly how far the reader wrote.
std::array<std::uint8_t, MOX_CARD_INFO_SIZE> serial_of(const CardData &card)
{
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    const auto mix = [&hash](const std::uint8_t *data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ data[i]) * 0x100000001B3ULL;
    };
    mix(card.text.data(), card.text.size());
    mix(card.photo.data(), card.photo.size());
    mix(card.fingerprint.data(), card.fingerprint.size());
    std::array<std::uint8_t, MOX_CARD_INFO_SIZE> serial{};
    for (std::uint8_t &byte : serial) {
        byte = static_cast<std::uint8_t>(hash & 0xFFU);
        byte = byte == 0 ? 1 : byte;
        hash >>= 8U;
    }
    return serial;
}

// What the selection writes: the card's serial, the same bytes for every
// card, or nothing, as the reader's kind has it.
std::int32_t write_serial(const Reader &state, std::uint8_t *out)
{
    switch (state.serials) {
    case MOXSIM_SERIALS_PER_CARD: {
        const std::array<std::uint8_t, MOX_CARD_INFO_SIZE> serial = serial_of(state.card);
        std::copy(serial.begin(), serial.end(), out);
        return MOXSIM_OK;
    }
    case MOXSIM_SERIALS_SAME:
        return write_card_info(kSameSerial, out, MOXSIM_OK);
    case MOXSIM_SERIALS_NONE:
        return MOXSIM_OK;
    }
    return MOXSIM_OK;
}

struct ReadBuffers {
    std::uint8_t *text;
    std::uint32_t *textLen;
    std::uint8_t *photo;
    std::uint32_t *photoLen;
    std::uint8_t *fingerprint;
    std::uint32_t *fingerprintLen;
};

void write_limited(const std::uint8_t *data, std::size_t size, std::uint32_t limit,
                   std::uint8_t *out, std::uint32_t *length)
{
    const std::size_t count = std::min<std::size_t>(size, limit);
    std::copy(data, data + count, out);
    *length = static_cast<std::uint32_t>(count);
}

std::int32_t read_card(const Reader &state, const Port &port, const ReadBuffers &out,
                       bool withFingerprint)
{
    if (out.text == nullptr || out.textLen == nullptr || out.photo == nullptr ||
        out.photoLen == nullptr)
        return MOXSIM_ERR_NULL_BUFFER;
    if (withFingerprint && (out.fingerprint == nullptr || out.fingerprintLen == nullptr))
        return MOXSIM_ERR_NULL_BUFFER;
    if (!port.selected)
        return MOXSIM_ERR_NOT_SELECTED;

    const CardData &card = state.card;
    write_limited(card.text.data(), card.text.size(), state.limits.text, out.text, out.textLen);
    write_limited(card.photo.data(), card.photo.size(), state.limits.photo, out.photo,
                  out.photoLen);
    if (withFingerprint)
        write_limited(card.fingerprint.data(), card.fingerprint.size(), state.limits.fingerprint,
                      out.fingerprint, out.fingerprintLen);
    return MOXSIM_OK;
}

} // namespace
} // namespace velk::moxsim

using namespace velk::moxsim;

extern "C" {

std::int32_t MOX_CALL MOX_OpenPort(std::int32_t port, std::int32_t flag)
{
    return serve(MOXSIM_OPEN_PORT, call_of(port, flag), [&](Reader &state) -> std::int32_t {
        Port *open = port_of(state, port);
        if (open == nullptr)
            return MOXSIM_ERR_PORT_INVALID;
        if (open->open || !open->claim.take(control_file_path(), port))
            return MOXSIM_ERR_PORT_BUSY;
        open->open = true;
        return MOXSIM_OK;
    });
}

std::int32_t MOX_CALL MOX_ClosePort(std::int32_t port, std::int32_t flag)
{
    return serve_open_port(MOXSIM_CLOSE_PORT, call_of(port, flag), [](Reader &, Port &open) {
        open.open = open.found = open.selected = false;
        open.claim.release();
        return MOXSIM_OK;
    });
}

std::int32_t MOX_CALL MOX_GetCOMBaud(std::int32_t port, std::uint32_t *baud, std::int32_t flag)
{
    return serve_open_port(MOXSIM_GET_COM_BAUD, call_of(port, flag, {baud}),
                           [&](Reader &, Port &open) {
                               if (baud == nullptr)
                                   return MOXSIM_ERR_NULL_BUFFER;
                               *baud = open.baud;
                               return MOXSIM_OK;
                           });
}

std::int32_t MOX_CALL MOX_SetCOMBaud(std::int32_t port, std::uint32_t currentBaud,
                                     std::uint32_t newBaud, std::int32_t flag)
{
    return serve_open_port(MOXSIM_SET_COM_BAUD, call_of(port, flag, {}, currentBaud, newBaud),
                           [&](Reader &, Port &open) {
                               if (currentBaud != open.baud || !is_supported_baud(newBaud))
                                   return MOXSIM_ERR_BAUD_INVALID;
                               open.baud = newBaud;
                               return MOXSIM_OK;
                           });
}

std::int32_t MOX_CALL MOX_ResetSAM(std::int32_t port, std::int32_t flag)
{
    return serve_open_port(MOXSIM_RESET_SAM, call_of(port, flag),
                           [](Reader &, Port &) { return MOXSIM_OK; });
}

std::int32_t MOX_CALL MOX_GetSAMStatus(std::int32_t port, std::int32_t flag)
{
    return serve_open_port(MOXSIM_GET_SAM_STATUS, call_of(port, flag),
                           [](Reader &, Port &) { return MOXSIM_OK; });
}

std::int32_t MOX_CALL MOX_GetSAMIDToStr(std::int32_t port, char *samId, std::int32_t flag)
{
    return serve_open_port(MOXSIM_GET_SAM_ID_TO_STR, call_of(port, flag, {samId}),
                           [&](Reader &, Port &) {
                               if (samId == nullptr)
                                   return MOXSIM_ERR_NULL_BUFFER;
                               std::copy(std::begin(kSamId), std::end(kSamId), samId);
                               return MOXSIM_OK;
                           });
}

std::int32_t MOX_CALL MOX_StartFindIDCard(std::int32_t port, std::uint8_t *info, std::int32_t flag)
{
    return serve_open_port(MOXSIM_START_FIND_ID_CARD, call_of(port, flag, {info}),
                           [&](Reader &state, Port &open) {
                               if (info == nullptr)
                                   return MOXSIM_ERR_NULL_BUFFER;
                               // A new search drops the card selected before.
                               open.selected = false;
                               open.found = state.cardPresent;
                               if (!open.found)
                                   return MOXSIM_NO_CARD;
                               return write_card_info(kFindInfo, info, MOXSIM_CARD_FOUND);
                           });
}

std::int32_t MOX_CALL MOX_SelectIDCard(std::int32_t port, std::uint8_t *info, std::int32_t flag)
{
    return serve_open_port(MOXSIM_SELECT_ID_CARD, call_of(port, flag, {info}),
                           [&](Reader &state, Port &open) {
                               if (info == nullptr)
                                   return MOXSIM_ERR_NULL_BUFFER;
                               if (!open.found)
                                   return MOXSIM_ERR_NOT_FOUND;
                               open.selected = true;
                               return write_serial(state, info);
                           });
}

std::int32_t MOX_CALL MOX_ReadBaseMsg(std::int32_t port, std::uint8_t *text, std::uint32_t *textLen,
                                      std::uint8_t *photo, std::uint32_t *photoLen,
                                      std::int32_t flag)
{
    const ReadBuffers out{text, textLen, photo, photoLen, nullptr, nullptr};
    return serve_open_port(
        MOXSIM_READ_BASE_MSG, call_of(port, flag, {text, textLen, photo, photoLen}),
        [&](Reader &state, Port &open) { return read_card(state, open, out, false); });
}

std::int32_t MOX_CALL MOX_ReadBaseFPMsg(std::int32_t port, std::uint8_t *text,
                                        std::uint32_t *textLen, std::uint8_t *photo,
                                        std::uint32_t *photoLen, std::uint8_t *fingerprint,
                                        std::uint32_t *fingerprintLen, std::int32_t flag)
{
    const ReadBuffers out{text, textLen, photo, photoLen, fingerprint, fingerprintLen};
    return serve_open_port(
        MOXSIM_READ_BASE_FP_MSG,
        call_of(port, flag, {text, textLen, photo, photoLen, fingerprint, fingerprintLen}),
        [&](Reader &state, Port &open) { return read_card(state, open, out, true); });
}

void moxsim_reset(void)
{
    const std::lock_guard<std::mutex> lock(gLock);
    gReader.emplace(fresh_reader());
    gControlFile.forget();
}

void moxsim_set_card(const std::uint8_t *text, const std::uint8_t *photo,
                     const std::uint8_t *fingerprint, std::uint32_t fingerprintLen)
{
    CardData card;
    if (text != nullptr)
        std::copy(text, text + card.text.size(), card.text.begin());
    if (photo != nullptr)
        std::copy(photo, photo + card.photo.size(), card.photo.begin());
    if (fingerprint != nullptr)
        card.fingerprint.assign(fingerprint,
                                fingerprint +
                                    std::min<std::uint32_t>(fingerprintLen, MOX_FINGERPRINT_SIZE));
    const std::lock_guard<std::mutex> lock(gLock);
    install_card(reader(), std::move(card));
}

std::int32_t moxsim_load_card_file(const char *path)
{
    try {
        if (path == nullptr)
            throw CardFileError("(null)", 0, "no card file named");
        CardData card = card_from(parse_card_file(path));
        const std::lock_guard<std::mutex> lock(gLock);
        install_card(reader(), std::move(card));
        return MOXSIM_OK;
    } catch (const CardFileError &error) {
        report(error);
        return MOXSIM_ERR_CARD_FILE;
    }
}

void moxsim_set_card_present(int present)
{
    const std::lock_guard<std::mutex> lock(gLock);
    Reader &state = reader();
    state.cardPresent = present != 0;
    if (!state.cardPresent)
        forget_selections(state);
}

void moxsim_set_serials(MoxsimSerials serials)
{
    if (serials != MOXSIM_SERIALS_PER_CARD && serials != MOXSIM_SERIALS_SAME &&
        serials != MOXSIM_SERIALS_NONE)
        return;
    const std::lock_guard<std::mutex> lock(gLock);
    reader().serials = serials;
}

void moxsim_force_status(MoxsimFunction function, std::int32_t status)
{
    if (!is_function(function))
        return;
    const std::lock_guard<std::mutex> lock(gLock);
    reader().functions[function].forced = status;
}

void moxsim_clear_forced_status(MoxsimFunction function)
{
    if (!is_function(function))
        return;
    const std::lock_guard<std::mutex> lock(gLock);
    reader().functions[function].forced.reset();
}

void moxsim_set_write_limits(std::uint32_t textBytes, std::uint32_t photoBytes,
                             std::uint32_t fingerprintBytes)
{
    const std::lock_guard<std::mutex> lock(gLock);
    reader().limits = {textBytes, photoBytes, fingerprintBytes};
}

std::uint32_t moxsim_call_count(MoxsimFunction function)
{
    if (!is_function(function))
        return 0;
    const std::lock_guard<std::mutex> lock(gLock);
    return reader().functions[function].count;
}

#ifndef MOXSIM_UNMARKED
std::int32_t moxsim_simulated(void) { return 1; }
#endif

int moxsim_last_call(MoxsimFunction function, MoxsimCall *call)
{
    if (!is_function(function) || call == nullptr)
        return 0;
    const std::lock_guard<std::mutex> lock(gLock);
    const std::optional<MoxsimCall> &last = reader().functions[function].last;
    if (!last)
        return 0;
    *call = *last;
    return 1;
}

} // extern "C"
