/*
 * Builds the header side of an answer and then closes it over its body. base_response() is the
 * common start, and refusal_response() and preflight_response() add to it. complete_response()
 * comes last, since it computes the framing from the final body.
 */
#include "responses.hpp"

#include <utility>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/field.hpp>

namespace velk::serve {

namespace {
namespace http = boost::beast::http;
}

Response base_response(unsigned status, const std::optional<std::string> &corsOrigin)
{
    Response response(static_cast<http::status>(status), 11);
    response.set(http::field::cache_control, "no-store");
    // Set even without an allowed origin, because the answer to the same URL differs by Origin and
    // a cache must not hand one page's answer to another.
    response.set(http::field::vary, "Origin");
    response.set("X-Content-Type-Options", "nosniff");
    if (corsOrigin)
        response.set(http::field::access_control_allow_origin, *corsOrigin);
    return response;
}

Response refusal_response(Refusal refusal, unsigned status, const char *allow,
                          const std::optional<std::string> &corsOrigin)
{
    Response response = base_response(status, corsOrigin);
    if (allow != nullptr)
        response.set(http::field::allow, allow);
    if (refusal == Refusal::missingToken || refusal == Refusal::wrongToken)
        response.set(http::field::www_authenticate, "Bearer");
    return response;
}

Response preflight_response(const Request &request, const std::optional<std::string> &corsOrigin)
{
    Response response = base_response(204, corsOrigin);
    response.set(http::field::allow, "GET, POST, OPTIONS");
    // A page that is not allowed still gets 204, but without the permission headers its browser
    // does not send the real request.
    if (corsOrigin) {
        response.set(http::field::access_control_allow_methods, "GET, POST");
        response.set(http::field::access_control_allow_headers, "Content-Type, Authorization");
        response.set(http::field::access_control_max_age, "600");
        // A header that is absent reads as empty text and so fails the comparison.
        if (boost::beast::iequals(request["Access-Control-Request-Private-Network"], "true"))
            response.set("Access-Control-Allow-Private-Network", "true");
    }
    return response;
}

void complete_response(Response &response, std::string body, bool keepAlive,
                       const char *contentType)
{
    // Tested before the move below, after which the contents of `body` can no longer be relied on.
    if (!body.empty())
        response.set(http::field::content_type, contentType);
    response.body() = std::move(body);
    response.keep_alive(keepAlive);
    // Derives Content-Length from the body, so the body must already be in place; a later change
    // to it would leave the length wrong.
    response.prepare_payload();
}

} // namespace velk::serve
