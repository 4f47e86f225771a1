#include "service_settings.hpp"

#include <fstream>

namespace velk::doctor {

SettingsLookup service_address(const std::optional<std::string> &configFile)
{
    SettingsLookup lookup;
    if (configFile) {
        lookup.file = *configFile;
        if (!std::ifstream(*configFile)) {
            lookup.problem = "cannot read the configuration file '" + *configFile + "'";
            return lookup;
        }
    }
    lookup.address = ServiceAddress{"127.0.0.1", 47701, std::nullopt};
    return lookup;
}

} // namespace velk::doctor
