#include "service_settings.hpp"

#include "serve_config.hpp"

namespace velk::doctor {

// The service's own reading of its file, so that velk-doctor looks where
// the service listens, whatever the file says.
SettingsLookup service_address(const std::optional<std::string> &configFile)
{
    SettingsLookup lookup;
    serve::Options options;
    try {
        if (configFile) {
            lookup.file = *configFile;
            serve::read_config_file(*configFile, options);
        } else if (serve::read_default_config_file(options)) {
            lookup.file = serve::default_config_path();
        }
    } catch (const serve::ConfigError &error) {
        if (lookup.file.empty())
            lookup.file = serve::default_config_path();
        lookup.problem = error.what();
        return lookup;
    }
    // A service on "localhost" listens on both loopback addresses.
    const std::string host = options.listen.host == "localhost" ? "127.0.0.1" : options.listen.host;
    lookup.address = ServiceAddress{host, options.listen.port, options.token};
    return lookup;
}

} // namespace velk::doctor
