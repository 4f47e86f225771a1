#include "boundary.hpp"

#include <boost/beast/http/field.hpp>

#include "request_checks.hpp"
#include "service_events.hpp"

namespace velk::serve {

Boundary judge_boundary(const Request &request, std::string_view path, const Options &options,
                        std::uint16_t port)
{
    using boost::beast::http::field;
    if (request.count(field::host) != 1 ||
        !is_own_host(request[field::host], options.listen.host, port))
        return {Refusal::foreignHost, std::nullopt, nullptr};
    const std::size_t origins = request.count(field::origin);
    // The counts are for a program on this computer (an exporter's
    // scraper); no page, not even an allowed one, reads them.
    // An allowed page is told so apart, so that nobody adds its origin
    // to allow_origin to let it through.
    if (path == "/metrics" && origins == 1 &&
        is_allowed_origin(request[field::origin], options.allowedOrigins))
        return {Refusal::metricsRefusePages, std::nullopt, nullptr};
    if (path == "/metrics" && origins > 0)
        return {Refusal::foreignOrigin, std::nullopt, nullptr};
    if (path == "/metrics" && request.count("Sec-Fetch-Site") > 0)
        return {Refusal::crossSite, std::nullopt, nullptr};
    if (origins == 0) {
        // An <img>, a <script> or a plain link on another site's page
        // sends no Origin; the browser still says where it comes from.
        // Only the health check may answer such a probe.
        if (path != "/v1/health" && is_cross_site_fetch(request["Sec-Fetch-Site"]))
            return {Refusal::crossSite, std::nullopt, nullptr};
        return {}; // a program on this computer
    }
    const std::string_view origin = request[field::origin];
    if (origins > 1 || !is_allowed_origin(origin, options.allowedOrigins)) {
        report_refused_origin(origin);
        return {Refusal::foreignOrigin, std::nullopt, nullptr};
    }
    return {std::nullopt, std::string(origin), find_policy(options.originPolicies, origin)};
}

} // namespace velk::serve
