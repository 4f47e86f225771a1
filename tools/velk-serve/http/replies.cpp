#include "replies.hpp"

#include <array>
#include <chrono>
#include <utility>

#include "VelkCard.h"
#include "card_core.hpp"
#include "serve_options.hpp"
#include "photo_file.hpp"
#include "tool_support.hpp"

namespace velk::serve {
namespace {

using tools::Json;

struct Meaning {
    unsigned httpStatus;
    const char *error;
    const char *message;
};

constexpr Meaning meaning_of(Refusal refusal)
{
    switch (refusal) {
    case Refusal::foreignHost:
        return {421, "host_refused", "the Host header does not name this service"};
    case Refusal::foreignOrigin:
        return {403, "origin_refused", "this web page's origin is not allowed to use the service"};
    case Refusal::missingToken:
        return {401, "token_missing", "the request carries no Authorization: Bearer token"};
    case Refusal::wrongToken:
        return {401, "token_wrong", "the request's token is not the service's token"};
    case Refusal::notJson:
        return {415, "unsupported_media_type", "the body must be sent as application/json"};
    case Refusal::bodyTooLarge:
        return {413, "body_too_large", "the body is larger than 4 KiB"};
    case Refusal::headersTooLarge:
        return {431, "headers_too_large", "the request's headers are too large"};
    case Refusal::badRequest:
        return {400, "bad_request", "the request is malformed"};
    case Refusal::notFound:
        return {404, "not_found", "no such endpoint"};
    case Refusal::methodNotAllowed:
        return {405, "method_not_allowed", "the endpoint does not take this method"};
    case Refusal::readerBusy:
        return {503, "reader_busy", "the reader was busy with other reads for all of wait_ms"};
    case Refusal::crossSite:
        return {403, "cross_site_refused",
                "a request from another site's page must come from an allowed origin"};
    case Refusal::fieldNotAllowed:
        return {403, "field_not_allowed", "this origin may not receive an item it asked for"};
    case Refusal::receiptUnavailable:
        return {503, "receipt_unavailable",
                "the service has no key to sign receipts with (see its log)"};
    case Refusal::tooManyListeners:
        return {503, "too_many_listeners",
                "this origin, or the service, has as many event listeners as it may"};
    case Refusal::metricsRefusePages:
        return {403, "metrics_refuse_pages",
                "the metrics are for programs on this computer and refuse every web page, "
                "allowed origins too: scrape them without an Origin header"};
    }
    return {500, "internal", "unexpected refusal"};
}

constexpr Meaning meaning_of(ReadFailure failure)
{
    switch (failure) {
    case ReadFailure::noCard:
        return {504, "no_card", "no card was placed on the reader in time"};
    case ReadFailure::readerUnavailable:
        return {503, "reader_unavailable", "the card reader is not available"};
    case ReadFailure::cardRemoved:
        return {409, "card_removed", "the card was taken off the reader during the read"};
    case ReadFailure::decoderMissing:
        return {500, "decoder_missing", "the photo decoder is not installed"};
    case ReadFailure::unreadableCard:
        return {502, "unreadable_card", "the card's data could not be decoded"};
    case ReadFailure::readerLibraryMissing:
        return {503, "reader_library_missing",
                "the card reader's own library is not installed on this computer: install the "
                "reader vendor's software (the service's log names the file and where it was "
                "looked for); the service finds it without a restart"};
    case ReadFailure::libraryMissing:
        return {503, "library_missing",
                "the service's library VelkDecompose does not load: reinstall VelkDecompose "
                "(the service's log says why)"};
    case ReadFailure::internal:
    case ReadFailure::gone:
    case ReadFailure::none:
        break;
    }
    return {500, "internal", "the service used the library wrongly"};
}

Reply json_reply(unsigned httpStatus, const Json &body, const char *error)
{
    return {httpStatus, body.dump() + "\n", error};
}

Json error_body(const Meaning &meaning, const std::string &message)
{
    return Json{{"error", meaning.error},
                {"message", message},
                {"status", nullptr},
                {"status_text", nullptr},
                {"step", nullptr}};
}

// The photo's file as the answer hands it out; empty when it cannot be
// converted.
struct PhotoFile {
    const char *prefix;
    std::vector<std::uint8_t> png; // empty for the BMP, which is the outcome's own
    const std::uint8_t *data;
    std::size_t size;
};

PhotoFile photo_file(const ReadOutcome &outcome, PhotoChoice choice)
{
    if (choice == PhotoChoice::bmp)
        return {"data:image/bmp;base64,", {}, outcome.photo.data(), outcome.photo.size()};
    // Uncompressed: the answer goes no further than this computer, and
    // compressing would cost many times the read itself.
    PhotoFile file{"data:image/png;base64,",
                   tools::encode_png_uncompressed(outcome.photo.data(), outcome.photo.size()),
                   nullptr, 0};
    file.data = file.png.data();
    file.size = file.png.size();
    return file;
}

// The field names of the card's kind for the fields handed out, so that a
// page shows the fields as the tools do without a table of its own.
Json field_labels(const CardRecord &record, const Json &fields)
{
    Json labels = Json::object();
    for (const auto &field : fields.items())
        if (const char *label =
                velk_card_field_label(record.cardKind, field.key().c_str(), VELK_CARD_ENGLISH))
            labels[field.key()] = label;
    return labels;
}

// What /v1/reader says of the reader's serials.
constexpr const char *serials_name(SerialKind kind)
{
    switch (kind) {
    case SerialKind::unknown:
        return "not_known_yet";
    case SerialKind::perCard:
        return "per_card";
    case SerialKind::same:
        return "same_for_every_card";
    case SerialKind::none:
        return "none";
    case SerialKind::varies:
        return "change_on_each_selection";
    }
    return "not_known_yet";
}

// The items an answer hands out, by name: its field keys, then "dates",
// "validity", "checks", "age", "adult" as present.
std::vector<std::string> items_handed_out(const Json &card)
{
    std::vector<std::string> items;
    if (const auto fields = card.find("fields"); fields != card.end())
        for (const auto &field : fields->items())
            items.push_back(field.key());
    for (const char *part : {"dates", "validity", "checks", "age", "adult"})
        if (card.contains(part))
            items.emplace_back(part);
    return items;
}

std::int64_t unix_seconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

void append_base64(std::string &out, const std::uint8_t *bytes, std::size_t size)
{
    constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t start = out.size();
    out.resize(start + (size + 2) / 3 * 4, '=');
    char *next = out.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3, next += 4) {
        const std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16U |
                                    static_cast<std::uint32_t>(bytes[i + 1]) << 8U | bytes[i + 2];
        next[0] = kDigits[(group >> 18U) & 63U];
        next[1] = kDigits[(group >> 12U) & 63U];
        next[2] = kDigits[(group >> 6U) & 63U];
        next[3] = kDigits[group & 63U];
    }
    if (i < size) { // one or two bytes left: the rest stays '='
        const bool two = i + 1 < size;
        const std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16U |
                                    (two ? static_cast<std::uint32_t>(bytes[i + 1]) << 8U : 0U);
        next[0] = kDigits[(group >> 18U) & 63U];
        next[1] = kDigits[(group >> 12U) & 63U];
        if (two)
            next[2] = kDigits[(group >> 6U) & 63U];
    }
}

Reply refusal_reply(Refusal refusal, const std::string &detail)
{
    const Meaning meaning = meaning_of(refusal);
    return json_reply(meaning.httpStatus,
                      error_body(meaning, detail.empty() ? meaning.message : detail),
                      meaning.error);
}

Reply read_failure_reply(const ReadOutcome &outcome)
{
    const Meaning meaning = meaning_of(outcome.failure);
    Json body = error_body(meaning, meaning.message);
    // Nothing of the reader was called.
    if (outcome.failure == ReadFailure::readerLibraryMissing ||
        outcome.failure == ReadFailure::libraryMissing)
        return json_reply(meaning.httpStatus, body, meaning.error);
    body["status"] = outcome.status;
    body["status_text"] = tools::status_meaning(outcome.status);
    body["step"] = outcome.step;
    return json_reply(meaning.httpStatus, body, meaning.error);
}

CardReply card_reply(const ReadOutcome &outcome, const ReadRequest &request, const ReadShape &shape,
                     const std::optional<ReceiptOrder> &receipt, std::int32_t today)
{
    CardReply result;
    Json body = tools::card_json(outcome.record, outcome.status, today, shape.disclosure);
    result.items = items_handed_out(body);
    PhotoFile photo{};
    if (shape.photo) {
        photo = photo_file(outcome, request.photo);
        if (photo.size == 0) {
            result.reply = json_reply(
                500, error_body({500, "internal", ""}, "the photo could not be converted to PNG"),
                "internal");
            result.items.clear();
            return result;
        }
        result.items.emplace_back("photo");
    }
    if (shape.fingerprint)
        result.items.emplace_back("fingerprint");
    // Lets a page tell whether the card it shows is still the one on the
    // reader. A serial outlives any one read: an answer cut to a few items
    // or masked leaves it out, so that it cannot link reads of a card that
    // the origin may not otherwise tell apart.
    if (!shape.disclosure.items && !shape.disclosure.mask) {
        const std::optional<std::string> serial = serial_text(outcome.serial);
        body["card_serial"] = serial ? Json(*serial) : Json(nullptr);
    }
    // Which of the event stream's cards this is (its "placement"): a count
    // of cards since the service started, nothing of the card itself.
    body["placement"] = outcome.placement;
    if (receipt) {
        // What a web application's server may trust: the answer as handed
        // out, the files by their digests.
        Json payload = body;
        if (shape.photo)
            payload["photo_sha256"] = sha256_hex(photo.data, photo.size);
        if (shape.fingerprint)
            payload["fingerprint_sha256"] =
                sha256_hex(outcome.fingerprint.data(), outcome.fingerprint.size());
        payload["nonce"] = receipt->nonce;
        payload["origin"] = receipt->origin ? Json(*receipt->origin) : Json(nullptr);
        payload["iat"] = unix_seconds();
        payload["sam_id"] = outcome.samId.empty() ? Json(nullptr) : Json(outcome.samId);
        body["receipt"] = receipt->key.sign(payload);
        result.receiptKid = receipt->key.kid();
    }
    if (const auto fields = body.find("fields"); fields != body.end())
        body["field_labels"] = field_labels(outcome.record, *fields);
    if (!shape.photo && !shape.disclosure.items)
        body["photo"] = nullptr;
    // The photo and the fingerprint are base64, which JSON takes as it is:
    // they go in after the rest is serialised, not through the serialiser,
    // which would look at each of their tens of thousands of characters.
    std::string text = body.dump();
    text.pop_back(); // the closing brace
    // Room for the photo in base64 (its PNG holds a little more than the
    // BMP) and the fingerprint, so that the answer grows once.
    text.reserve(text.size() + std::size_t{2} * VELK_PHOTO_BMP_SIZE +
                 std::size_t{2} * VELK_FINGERPRINT_SIZE + 64);
    if (shape.photo) {
        text += R"(,"photo":")";
        text += photo.prefix;
        append_base64(text, photo.data, photo.size);
        text += '"';
    }
    if (shape.fingerprint) {
        text += R"(,"fingerprint":")";
        append_base64(text, outcome.fingerprint.data(), outcome.fingerprint.size());
        text += '"';
    }
    text += "}\n";
    result.reply = {200, std::move(text), "read"};
    return result;
}

Reply health_reply(Readiness readiness, bool simulated)
{
    const bool ready = readiness == Readiness::ready;
    return json_reply(200,
                      Json{{"service", "velk-serve"},
                           {"version", VELK_SERVE_VERSION},
                           {"status", ready ? "ok" : "degraded"},
                           {"reason", ready ? Json(nullptr) : Json(readiness_word(readiness))},
                           {"simulated", simulated}},
                      "health");
}

Reply reader_reply(const ReaderState &state)
{
    if (state.library != LibraryProblem::none) {
        const Meaning meaning = meaning_of(state.library == LibraryProblem::readerMissing
                                               ? ReadFailure::readerLibraryMissing
                                               : ReadFailure::libraryMissing);
        return json_reply(meaning.httpStatus, error_body(meaning, meaning.message), meaning.error);
    }
    // The port in use; null when the search found no reader.
    Json body{{"port", state.port == kReaderPortAuto ? Json(nullptr) : Json(state.port)},
              {"port_search", state.searched},
              {"port_open", state.portOpen},
              {"status", state.status},
              {"status_text", tools::status_meaning(state.status)}};
    body["sam_id"] = state.samId.empty() ? Json(nullptr) : Json(state.samId);
    body["simulated"] = state.simulated;
    body["card_serials"] = serials_name(state.serials);
    body["card_look_ms"] = state.cardLookInterval.count();
    return json_reply(200, body, "reader");
}

} // namespace velk::serve
