// Host, Origin and Sec-Fetch-Site: the boundary between this computer's
// pages that may use the reader and everything else. Every endpoint
// passes here, so a new one is guarded from its start.
#ifndef VELK_SERVE_BOUNDARY_HPP
#define VELK_SERVE_BOUNDARY_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "origin_policy.hpp"
#include "replies.hpp"
#include "responses.hpp"
#include "serve_options.hpp"

namespace velk::serve {

struct Boundary {
    std::optional<Refusal> refusal;        // the request stops here
    std::optional<std::string> corsOrigin; // an allowed page's Origin, as it sent it
    const OriginPolicy *policy = nullptr;  // that page's
};

// How a request to `path` of the service listening on `port` stands at
// the boundary; a page's origin that is not allowed is reported
// (report_refused_origin).
Boundary judge_boundary(const Request &request, std::string_view path, const Options &options,
                        std::uint16_t port);

} // namespace velk::serve

#endif
