// The JSON bodies the service answers with, and the HTTP status of each
// failure. Nothing here knows about sockets.
#ifndef VELK_SERVE_REPLIES_HPP
#define VELK_SERVE_REPLIES_HPP

#include <cstdint>
#include <optional>
#include <string>

#include "card_reader.hpp"
#include "request_checks.hpp"

namespace velk::serve {

struct Reply {
    unsigned httpStatus = 200;
    std::string body; // JSON, one line feed at the end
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
};

// {"error": "...", "message": "...", "status": null, "status_text": null,
//  "step": null}; `detail` replaces the standard message when given.
Reply refusal_reply(Refusal refusal, const std::string &detail = {});

// A read that failed: the library's status, its meaning and the step.
Reply read_failure_reply(const ReadOutcome &outcome);

// The card as velk-read --json shows it, with "field_labels" (key: field
// name of the kind), "photo" as a data: URL (null for "none") and, when
// asked for, "fingerprint" in base64.
Reply card_reply(const ReadOutcome &outcome, const ReadRequest &request);

Reply health_reply();
Reply reader_reply(const ReaderState &state);

// RFC 4648 base64 with padding, at the end of `out`.
void append_base64(std::string &out, const std::uint8_t *bytes, std::size_t size);

} // namespace velk::serve

#endif
