#include "checks.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "VelkDecompose.h"
#include "library_modules.hpp"
#include "messages.hpp"
#include "moxsim.h"
#include "reader_port_search.hpp"
#include "service_probe.hpp"
#include "tool_support.hpp"
#include "user_accounts.hpp"

namespace velk::doctor {

const char *outcome_word(Outcome outcome)
{
    switch (outcome) {
    case Outcome::ok:
        return tools::translatable("ok");
    case Outcome::warning:
        return tools::translatable("warning");
    case Outcome::failed:
        return tools::translatable("failed");
    case Outcome::skipped:
        return tools::translatable("skipped");
    }
    return tools::translatable("failed");
}

namespace {

using tools::dependency_folders;
using tools::file_exists;
using tools::folder_of;
using tools::Json;
using tools::kDecoderName;
using tools::kLibraryName;
using tools::kReaderName;
using tools::library_folders;
using tools::Module;
using tools::path_in;
using tools::status_phrase;
using tools::tr;
using tools::trf;

// The reader functions the library imports by name.
constexpr std::array<const char *, 11> kReaderFunctions = {
    "MOX_OpenPort",     "MOX_ClosePort",    "MOX_GetCOMBaud",    "MOX_SetCOMBaud",
    "MOX_ResetSAM",     "MOX_GetSAMStatus", "MOX_GetSAMIDToStr", "MOX_StartFindIDCard",
    "MOX_SelectIDCard", "MOX_ReadBaseMsg",  "MOX_ReadBaseFPMsg"};

// What a card search reports on an empty reader. The reader library's
// values are its own; this is the simulated reader's, which follows the
// reader's.
constexpr StatusCode kNoCard = MOXSIM_NO_CARD;

// The library's exports that the reader checks call.
struct Exports {
    StatusCode(VELK_CALL *openPort)(std::int32_t, std::int32_t) = nullptr;
    StatusCode(VELK_CALL *closePort)(std::int32_t, std::int32_t) = nullptr;
    StatusCode(VELK_CALL *getSamStatus)(std::int32_t, std::int32_t) = nullptr;
    StatusCode(VELK_CALL *getSamId)(std::int32_t, char *, std::int32_t) = nullptr;
    StatusCode(VELK_CALL *startFind)(std::int32_t, std::uint8_t *, std::int32_t) = nullptr;
    StatusCode(VELK_CALL *selectCard)(std::int32_t, std::uint8_t *, std::int32_t) = nullptr;
};

struct Library {
    std::string file; // where it was found, even when it did not load
    Module module;
    Exports exports;
};

template <typename Function> bool resolve(const Module &module, const char *name, Function &out)
{
    out = reinterpret_cast<Function>(module.symbol(name));
    return out != nullptr;
}

CheckResult make(const char *key, std::string title)
{
    CheckResult result;
    result.key = key;
    result.title = std::move(title);
    return result;
}

CheckResult &fail(CheckResult &result, std::string detail, std::string advice)
{
    result.outcome = Outcome::failed;
    result.detail = std::move(detail);
    result.advice = std::move(advice);
    return result;
}

CheckResult skipped(const char *key, std::string title, const char *premise)
{
    CheckResult result = make(key, std::move(title));
    result.outcome = Outcome::skipped;
    result.detail = trf("needs {0}", {premise});
    return result;
}

Json path_or_null(const std::string &path) { return path.empty() ? Json(nullptr) : Json(path); }

CheckResult check_library(Library &library)
{
    CheckResult result = make("library", tr("library"));
    for (const std::string &folder : library_folders()) {
        const std::string candidate = path_in(folder, kLibraryName);
        if (file_exists(candidate)) {
            library.file = candidate;
            break;
        }
    }
    std::string error;
    library.module = library.file.empty() ? Module::load_by_name(kLibraryName, error)
                                          : Module::load_file(library.file, error);
    if (!library.module) {
        result.facts["path"] = path_or_null(library.file);
        if (library.file.empty())
            return fail(result, trf("{0} not found: {1}", {kLibraryName, error}),
                        trf("install the library: {0} beside the program that reads cards, or "
                            "the package libvelkdecompose1",
                            {kLibraryName}));
        // The reader library missing (velk-serve's own diagnosis), one
        // without a function the library imports (Linux: "undefined
        // symbol: MOX_..."), or another import missing (Windows says
        // only "error 126": each import is tried).
        const std::string absence = tools::reader_library_absence(library.file);
        const bool readerMissing =
            !absence.empty() || error.find("undefined symbol: MOX_") != std::string::npos;
        const std::string readerAdvice =
            trf("it needs the reader library {0} with every function it imports: see the next "
                "check",
                {kReaderName});
        if (!absence.empty())
            return fail(result, trf("{0} does not load: {1}", {library.file, absence}),
                        readerAdvice);
        std::string missing;
        for (const std::string &name : tools::missing_imports(library.file))
            missing += (missing.empty() ? "" : ", ") + name;
        if (!missing.empty())
            return fail(result,
                        trf("{0} does not load: it needs {1}, not found beside it nor along the "
                            "system's search path ({2})",
                            {library.file, missing, error}),
                        tr("reinstall the library with the files it came with"));
        return fail(result, trf("{0} does not load: {1}", {library.file, error}),
                    readerMissing ? readerAdvice
                                  : trf("reinstall the library; a copy of {0} for another "
                                        "processor does not load",
                                        {kLibraryName}));
    }
    library.file = library.module.path();
    result.facts["path"] = library.file;
    Exports &exports = library.exports;
    if (!resolve(library.module, "VELK_OpenPort", exports.openPort) ||
        !resolve(library.module, "VELK_ClosePort", exports.closePort) ||
        !resolve(library.module, "VELK_GetSAMStatus", exports.getSamStatus) ||
        !resolve(library.module, "VELK_GetSAMIDToStr", exports.getSamId) ||
        !resolve(library.module, "VELK_StartFindIDCard", exports.startFind) ||
        !resolve(library.module, "VELK_SelectIDCard", exports.selectCard)) {
        library.module = Module();
        return fail(result, trf("{0} lacks the library's functions", {library.file}),
                    trf("another file named {0} is in the way: remove it and reinstall the "
                        "library",
                        {kLibraryName}));
    }
    result.detail = trf("loaded from {0}", {library.file});
    return result;
}

// Where the system loader finds the reader library for the library: the
// library's own folder (its run path on Linux, the folder Windows looks
// in first for a library loaded by its path), after LD_LIBRARY_PATH.
CheckResult check_reader(const Library &library)
{
    CheckResult result = make("reader_library", tr("reader library"));
    Module reader;
    if (library.module)
        reader = Module::already_loaded(kReaderName);
    std::string error;
    if (!reader) {
        std::vector<std::string> folders = dependency_folders();
        if (!library.file.empty())
            folders.push_back(folder_of(library.file));
        for (const std::string &folder : folders) {
            std::string candidate = path_in(folder, kReaderName);
            if (file_exists(candidate)) {
                reader = Module::load_file(candidate, error);
                if (!reader)
                    return fail(result, trf("{0} does not load: {1}", {candidate, error}),
                                trf("reinstall the card reader's {0} from its vendor, for this "
                                    "processor",
                                    {kReaderName}));
                break;
            }
        }
    }
    if (!reader)
        reader = Module::load_by_name(kReaderName, error);
    const std::string besides =
        library.file.empty() ? std::string(tr("the library's folder")) : folder_of(library.file);
    if (!reader) {
        result.facts["path"] = nullptr;
        return fail(result,
                    trf("{0} not found in {1} nor along the system's library search path",
                        {kReaderName, besides}),
                    trf("install the card reader's own {0} into {1} (from the reader's vendor); "
                        "to try everything without a reader, the simulated one (package "
                        "velkdecompose-stand-ins, or the installer's SimulatedReader feature)",
                        {kReaderName, besides}));
    }
    const std::string path = reader.path();
    result.facts["path"] = path;
    Json missing = Json::array();
    for (const char *name : kReaderFunctions)
        if (reader.symbol(name) == nullptr)
            missing.push_back(name);
    result.facts["functions"] = kReaderFunctions.size() - missing.size();
    result.facts["missing"] = missing;
    if (!missing.empty()) {
        std::string names;
        for (const auto &name : missing)
            names += (names.empty() ? "" : ", ") + name.get<std::string>();
        return fail(result, trf("{0} lacks {1}", {path, names}),
                    trf("this is not the card reader library the library needs, or an old one: "
                        "install the reader vendor's current {0}",
                        {kReaderName}));
    }
    result.detail = trf("{0}, all {1} functions", {path, std::to_string(kReaderFunctions.size())});
    using Simulated = std::int32_t (*)();
    Simulated simulated = nullptr;
    result.facts["simulated"] =
        resolve(reader, MOXSIM_SIMULATED_FUNCTION, simulated) && simulated() != 0;
    if (result.facts["simulated"]) {
        result.outcome = Outcome::warning;
        result.detail =
            trf("simulated reader: {0}; it reads a sample card, never a real one", {result.detail});
        result.advice = trf("on a counter PC, install the reader vendor's {0} in its place "
                            "(remove the package velkdecompose-stand-ins, or the installer's "
                            "feature SimulatedReader)",
                            {kReaderName});
    }
    return result;
}

// The library's own search order: its folder first, then (Linux) the
// loader's search path or (Windows) the application's folder and the
// system folder.
CheckResult check_decoder(const Library &library)
{
    CheckResult result = make("photo_decoder", tr("photo decoder"));
    const std::string folder =
        library.file.empty() ? std::string(tr("the library's folder")) : folder_of(library.file);
    Module decoder;
    std::string besideError;
    std::string beside;
    if (!library.file.empty()) {
        beside = path_in(folder, kDecoderName);
        if (file_exists(beside))
            decoder = Module::load_file(beside, besideError);
    }
    std::string error;
    if (!decoder)
        decoder = Module::load_decoder_by_name(error);
    if (!decoder) {
        result.facts["path"] = nullptr;
        result.facts["unpack"] = false;
        const std::string advice =
            trf("put the photo decoder {0} that came with the reader into {1}; without it every "
                "card read ends with {2}",
                {kDecoderName, folder, status_phrase(VELK_ERR_DECODER_MISSING)});
        if (!besideError.empty())
            return fail(result, trf("{0} does not load: {1}", {beside, besideError}), advice);
        return fail(result,
#ifdef _WIN32
                    trf("{0} not found in {1} nor in the program's folder or the system folder",
                        {kDecoderName, folder}),
#else
                    trf("{0} not found in {1} nor along the system's library search path",
                        {kDecoderName, folder}),
#endif
                    advice);
    }
    const std::string path = decoder.path();
    const bool unpack = decoder.symbol("unpack") != nullptr;
    result.facts["path"] = path;
    result.facts["unpack"] = unpack;
    if (!unpack)
        return fail(result, trf("{0} has no function unpack", {path}),
                    trf("this is not the photo decoder the library needs: replace it with the "
                        "{0} that came with the reader",
                        {kDecoderName}));
    result.detail = trf("{0}, has unpack", {path});
    return result;
}

// The port open for the life of one check, closed again on every path.
class OpenPort {
public:
    OpenPort(const Exports &exports, std::int32_t port)
        : exports_(exports), port_(port), opened_(exports.openPort(port, 0))
    {
    }
    OpenPort(const OpenPort &) = delete;
    OpenPort &operator=(const OpenPort &) = delete;
    ~OpenPort()
    {
        if (opened_ == VELK_OK)
            exports_.closePort(port_, 0);
    }
    StatusCode opened() const { return opened_; }

private:
    const Exports &exports_;
    std::int32_t port_;
    StatusCode opened_;
};

const char *port_advice()
{
    return tr("check that the reader is plugged in and on this port, and that no other program "
              "(velk-serve included) holds it; on Linux the user needs the groups dialout and "
              "plugdev; velk-doctor --scan lists the ports where a reader answers");
}

// A later check's port that would not open, named as the tools name it.
std::string port_failure(std::int32_t port, StatusCode status)
{
    return trf("opening port {0} failed: {1}", {std::to_string(port), status_phrase(status)});
}

std::string port_title(std::int32_t port) { return trf("port {0}", {std::to_string(port)}); }

CheckResult check_port(const Exports &exports, std::int32_t port)
{
    CheckResult result = make("port", port_title(port));
    result.facts["port"] = port;
    const StatusCode opened = exports.openPort(port, 0);
    result.facts["open_status"] = opened;
    if (opened != VELK_OK)
        return fail(result, trf("opening failed: {0}", {status_phrase(opened)}), port_advice());
    const StatusCode closed = exports.closePort(port, 0);
    result.facts["close_status"] = closed;
    if (closed != VELK_OK)
        return fail(result, trf("opened, but closing failed: {0}", {status_phrase(closed)}),
                    tr("unplug the reader and plug it in again"));
    result.detail = tr("opened and closed");
    return result;
}

CheckResult check_security_module(const Exports &exports, std::int32_t port)
{
    CheckResult result = make("security_module", tr("security module"));
    const char *const advice =
        tr("the reader's security module does not answer: unplug the reader and plug it in "
           "again; if it stays so, the reader needs its vendor's service");
    const OpenPort session(exports, port);
    if (session.opened() != VELK_OK)
        return fail(result, port_failure(port, session.opened()), port_advice());
    const StatusCode status = exports.getSamStatus(port, 0);
    result.facts["status"] = status;
    char samId[VELK_SAM_ID_SIZE + 1] = {};
    const StatusCode idStatus = exports.getSamId(port, samId, 0);
    samId[VELK_SAM_ID_SIZE] = '\0'; // never trust the reader to end it
    result.facts["sam_id"] = idStatus == VELK_OK ? Json(std::string(samId)) : Json(nullptr);
    if (status != VELK_OK)
        return fail(result, trf("its status: {0}", {status_phrase(status)}), advice);
    if (idStatus != VELK_OK)
        return fail(result, trf("its identifier could not be read: {0}", {status_phrase(idStatus)}),
                    advice);
    result.detail = trf("{0}, identifier {1}", {status_phrase(status), samId});
    return result;
}

// What the card's selection writes, which velk-serve compares to see a
// card swapped for another with no moment without a card in between.
std::string card_serial_detail(const Exports &exports, std::int32_t port, Json &facts)
{
    std::uint8_t serial[VELK_CARD_INFO_SIZE] = {};
    const StatusCode status = exports.selectCard(port, serial, 0);
    if (status != VELK_OK)
        return trf("; its selection failed: {0}", {status_phrase(status)});
    if (std::all_of(std::begin(serial), std::end(serial), [](std::uint8_t b) { return b == 0; }))
        return tr("; its selection gives no serial, so this reader cannot tell one card from "
                  "another: velk-serve looks at it every 100 ms while a card lies on it, and a "
                  "card swapped for another in less time goes unseen");
    std::string hex;
    constexpr char kDigits[] = "0123456789abcdef";
    for (const std::uint8_t byte : serial) {
        hex += kDigits[byte >> 4U];
        hex += kDigits[byte & 15U];
    }
    facts["card_serial"] = hex;
    return trf("; card serial {0} (whether each card gives its own, velk-serve's GET /v1/reader "
               "says as card_serials once two cards were read)",
               {hex});
}

CheckResult check_card_search(const Exports &exports, std::int32_t port)
{
    CheckResult result = make("card_search", tr("card search"));
    const OpenPort session(exports, port);
    if (session.opened() != VELK_OK)
        return fail(result, port_failure(port, session.opened()), port_advice());
    std::uint8_t info[VELK_CARD_INFO_SIZE] = {};
    const StatusCode status = exports.startFind(port, info, 0);
    result.facts["status"] = status;
    result.facts["card_present"] = status == VELK_CARD_FOUND;
    result.facts["card_serial"] = nullptr;
    if (status == VELK_CARD_FOUND)
        result.detail = trf("a card is on the reader: {0}", {status_phrase(status)}) +
                        card_serial_detail(exports, port, result.facts);
    else if (status == kNoCard)
        result.detail = trf("no card on the reader: {0}", {status_phrase(status)});
    else
        return fail(result, trf("the search failed: {0}", {status_phrase(status)}),
                    tr("take the card off the reader, then unplug the reader and plug it in "
                       "again"));
    return result;
}

CheckResult check_service(const std::optional<std::string> &configFile)
{
    CheckResult result = make("service", "velk-serve");
    const ServiceProbe probe = probe_service(configFile);
    result.facts["config_file"] = path_or_null(probe.configFile);
    result.facts["url"] = probe.url.empty() ? Json(nullptr) : Json(probe.url);
    result.facts["version"] = probe.version.empty() ? Json(nullptr) : Json(probe.version);
    if (!probe.problem.empty())
        return fail(result, probe.problem, probe.advice);
    result.facts["status"] = probe.status.empty() ? Json(nullptr) : Json(probe.status);
    result.facts["reason"] = probe.reason.empty() ? Json(nullptr) : Json(probe.reason);
    result.detail = trf("velk-serve {0} answers on {1}", {probe.version, probe.url});
    // The service up but unable to read now: the checks above say why.
    if (!probe.reason.empty())
        result.detail += trf(", and says it cannot read a card now: {0}", {probe.reason});
    // Without a token the pages' origins are all that is checked, and any
    // program on this computer may send one.
    if (const std::size_t accounts = user_accounts(); !probe.token && accounts > 1) {
        result.outcome = Outcome::warning;
        result.detail += trf(", without a token, and {0} people have accounts on this computer: "
                             "their programs may read cards too",
                             {std::to_string(accounts)});
        result.advice = tr("give the service a token (token_file in its configuration, VELK_TOKEN "
                           "for the MSI) and the counter page the same token");
    }
    return result;
}

} // namespace

std::vector<CheckResult> run_checks(const DoctorOptions &options)
{
    std::vector<CheckResult> results;
    Library library;
    results.push_back(check_library(library));
    results.push_back(check_reader(library));
    results.push_back(check_decoder(library));

    const char *const needsLibrary = tr("the library (check 1)");
    if (!library.module) {
        results.push_back(skipped("port", port_title(options.port), needsLibrary));
        results.push_back(skipped("security_module", tr("security module"), needsLibrary));
        results.push_back(skipped("card_search", tr("card search"), needsLibrary));
    } else {
        results.push_back(check_port(library.exports, options.port));
        if (results.back().outcome != Outcome::ok) {
            const char *const needsPort = tr("the port (check 4)");
            results.push_back(skipped("security_module", tr("security module"), needsPort));
            results.push_back(skipped("card_search", tr("card search"), needsPort));
        } else {
            results.push_back(check_security_module(library.exports, options.port));
            results.push_back(check_card_search(library.exports, options.port));
        }
    }
    results.push_back(check_service(options.configFile));
    return results;
}

ScanResult scan_ports()
{
    ScanResult scan;
    Library library;
    CheckResult loaded = check_library(library);
    if (loaded.outcome != Outcome::ok) {
        scan.failure = std::move(loaded);
        return scan;
    }
    const Exports &exports = library.exports;
    scan.ports =
        tools::scan_reader_ports({exports.openPort, exports.closePort, exports.getSamStatus});
    return scan;
}

} // namespace velk::doctor
