// Loaded into a tool with LD_PRELOAD, so that its tests can make the
// simulated reader fail at any step and see which calls the tool made.
//
//   VELK_SPY_FORCE   "FUNCTION=STATUS,..." with FUNCTION one of open,
//                    close, find, select, read, read_fp
//   VELK_SPY_LOG     file that receives, at exit, one "FUNCTION COUNT
//                    LAST_PORT" line per function above

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "moxsim.h"

namespace {

struct Function {
    const char *name;
    MoxsimFunction id;
};

constexpr Function kFunctions[] = {
    {"open", MOXSIM_OPEN_PORT},          {"close", MOXSIM_CLOSE_PORT},
    {"find", MOXSIM_START_FIND_ID_CARD}, {"select", MOXSIM_SELECT_ID_CARD},
    {"read", MOXSIM_READ_BASE_MSG},      {"read_fp", MOXSIM_READ_BASE_FP_MSG},
};

const Function *function_named(const std::string &name)
{
    for (const Function &function : kFunctions)
        if (name == function.name)
            return &function;
    return nullptr;
}

void force_statuses(const char *list)
{
    std::istringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        const std::size_t equals = item.find('=');
        const Function *function = function_named(item.substr(0, equals));
        if (equals == std::string::npos || function == nullptr)
            std::abort(); // a typo in a test must not pass silently
        moxsim_force_status(function->id, std::stoi(item.substr(equals + 1)));
    }
}

void write_log(const char *path)
{
    std::ofstream log(path);
    for (const Function &function : kFunctions) {
        MoxsimCall call{};
        const std::uint32_t count = moxsim_call_count(function.id);
        moxsim_last_call(function.id, &call);
        log << function.name << ' ' << count << ' ' << (count != 0 ? call.port : 0) << '\n';
    }
}

struct Spy {
    Spy()
    {
        if (const char *forced = std::getenv("VELK_SPY_FORCE"))
            force_statuses(forced);
    }
    ~Spy()
    {
        if (const char *path = std::getenv("VELK_SPY_LOG"))
            write_log(path);
    }
};

const Spy gSpy;

} // namespace
