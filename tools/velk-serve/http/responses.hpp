// The HTTP headers of the service's answers; their bodies are replies'.
// Nothing here knows about sockets.
#ifndef VELK_SERVE_RESPONSES_HPP
#define VELK_SERVE_RESPONSES_HPP

#include <optional>
#include <string>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "replies.hpp"

namespace velk::serve {

using Request = boost::beast::http::request<boost::beast::http::string_body>;
using Response = boost::beast::http::response<boost::beast::http::string_body>;

// What every answer carries: no caching, Vary: Origin, nosniff and, for
// an allowed page (`corsOrigin`, as it sent it), its CORS permission.
Response base_response(unsigned status, const std::optional<std::string> &corsOrigin);

// A refusal's: Allow for a method the path does not take (`allow`, null
// otherwise), WWW-Authenticate for a token missing or wrong.
Response refusal_response(Refusal refusal, unsigned status, const char *allow,
                          const std::optional<std::string> &corsOrigin);

// 204 to OPTIONS; to an allowed page, what it may send (and, when it
// asks, that it may reach this computer from the public network).
Response preflight_response(const Request &request, const std::optional<std::string> &corsOrigin);

// `body` of `contentType` (none when empty) in `response`, framed for the
// write; the connection stays open after it when `keepAlive`.
void complete_response(Response &response, std::string body, bool keepAlive,
                       const char *contentType);

} // namespace velk::serve

#endif
