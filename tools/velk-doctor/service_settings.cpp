#include "service_settings.hpp"

#include <exception>
#include <vector>

#include "messages.hpp"
#include "serve_config.hpp"
#include "serve_options.hpp"

namespace velk::doctor {

// The service's own reading of its settings, through its own code: the
// configuration file its installed command line names (the unit's
// --config, the Windows service's default file), then the machine policy
// (Group Policy's Port and the rest), so that velk-doctor looks where the
// service listens, whatever the file alone says.
SettingsLookup service_address(const std::optional<std::string> &configFile)
{
    SettingsLookup lookup;
    std::vector<std::string> arguments{"velk-serve"};
    if (configFile)
        arguments.insert(arguments.end(), {"--config", *configFile});
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::optional<serve::Options> options;
    try {
        options = serve::parse_options(static_cast<int>(arguments.size()), argv.data());
    } catch (const std::exception &error) {
        lookup.file = configFile.value_or(serve::default_config_path());
        lookup.problem = error.what();
        return lookup;
    }
    if (!options) {
        lookup.problem = tools::tr("velk-serve's settings could not be read");
        return lookup;
    }
    lookup.file = options->configFile;
    // A service on "localhost" listens on both loopback addresses.
    const std::string host =
        options->listen.host == "localhost" ? "127.0.0.1" : options->listen.host;
    lookup.address = ServiceAddress{host, options->listen.port, options->token};
    return lookup;
}

} // namespace velk::doctor
