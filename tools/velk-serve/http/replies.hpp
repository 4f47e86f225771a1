// The JSON bodies the service answers with, and the HTTP status of each
// failure. Nothing here knows about sockets.
#ifndef VELK_SERVE_REPLIES_HPP
#define VELK_SERVE_REPLIES_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "card_reader.hpp"
#include "origin_policy.hpp"
#include "receipt.hpp"
#include "request_checks.hpp"

namespace velk::serve {

struct Reply {
    unsigned httpStatus = 200;
    std::string body;           // JSON, one line feed at the end
    const char *error = "read"; // the "error" of the body; "read" for a card
};

// Why a request was turned away before or instead of a read.
enum class Refusal {
    foreignHost,
    foreignOrigin,
    missingToken,
    wrongToken,
    notJson,
    bodyTooLarge,
    headersTooLarge,
    badRequest,
    notFound,
    methodNotAllowed,
    readerBusy,
    crossSite,          // another site's page, sending no allowed Origin
    fieldNotAllowed,    // an item outside the origin's policy
    receiptUnavailable, // a nonce, but no key to sign with
    tooManyListeners,   // the origin, or the service, has all the listeners it may
    metricsRefusePages, // /metrics asked by a page, even an allowed one
};

// {"error": "...", "message": "...", "status": null, "status_text": null,
//  "step": null}; `detail` replaces the standard message when given.
Reply refusal_reply(Refusal refusal, const std::string &detail = {});

// A read that failed: the library's status, its meaning and the step.
Reply read_failure_reply(const ReadOutcome &outcome);

// A receipt to sign for a read: the web application's nonce and the page
// that asked.
struct ReceiptOrder {
    const ReceiptKey &key;
    std::string nonce;
    std::optional<std::string> origin; // nothing for a program on this computer
};

struct CardReply {
    Reply reply;
    std::vector<std::string> items; // the names of the items handed out
    std::optional<std::string> receiptKid;
};

// The card as velk-read --json shows it, cut to `shape`, with
// "field_labels" (key: field name of the kind) for the fields given,
// "photo" as a data: URL (null for "none"), "fingerprint" in base64 and,
// for a receipt order, "receipt": a JWS whose payload is the answer
// without the labels, the photo and the fingerprint, with their SHA-256
// instead ("photo_sha256", "fingerprint_sha256"), "nonce", "origin",
// "iat" and "sam_id". The checks are judged on `today`.
CardReply card_reply(const ReadOutcome &outcome, const ReadRequest &request, const ReadShape &shape,
                     const std::optional<ReceiptOrder> &receipt, std::int32_t today);

// "status": "ok" when a read could succeed now, else "degraded" with the
// "reason" (readiness_word), still HTTP 200 so that a page can show it;
// "simulated": the reader library is the stand-in, which reads no real
// card (the page shows a warning of it).
Reply health_reply(Readiness readiness, bool simulated);
// The reader's port and SAM identifier; 503 reader_library_missing or
// library_missing while the library does not load.
Reply reader_reply(const ReaderState &state);

// RFC 4648 base64 with padding, at the end of `out`.
void append_base64(std::string &out, const std::uint8_t *bytes, std::size_t size);

} // namespace velk::serve

#endif
