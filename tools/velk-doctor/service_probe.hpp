// Whether velk-serve answers on the address its configuration gives it.
#ifndef VELK_DOCTOR_SERVICE_PROBE_HPP
#define VELK_DOCTOR_SERVICE_PROBE_HPP

#include <optional>
#include <string>

namespace velk::doctor {

struct ServiceProbe {
    std::string configFile; // the file read; empty when the defaults applied
    std::string url;        // http://127.0.0.1:47701, once known
    std::string version;    // from the answer of /v1/health
    bool token = false;     // the configuration names a token
    std::string status;     // its "status": "ok", "degraded"
    std::string reason;     // its "reason" when degraded: "reader_unavailable", ...
    std::string problem;    // empty when velk-serve answered
    std::string advice;
};

// Reads velk-serve's configuration (`configFile`, else the default
// location, where a missing file means the built-in settings) and asks
// GET /v1/health on its listening address, with its token when it has
// one.
ServiceProbe probe_service(const std::optional<std::string> &configFile);

} // namespace velk::doctor

#endif
