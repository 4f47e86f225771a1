// The command line of the build's generators (layout files, fuzz seeds):
// output and input paths, nothing else. An option is never taken for a
// path, so that `generator --help` prints the usage instead of writing a
// file named "--help".
#pragma once

#include <cstdio>
#include <cstring>

namespace velk::support {

// Returns -1 when argv holds exactly `paths` paths and the generator goes
// on. Otherwise prints the usage and returns the exit status: 0 for -h or
// --help (usage on stdout), 2 for any other option or a wrong count (usage
// on stderr).
inline int generator_usage(int argc, char **argv, int paths, const char *usage)
{
    bool help = false;
    bool option = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg[0] != '-')
            continue;
        const bool isHelp = std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0;
        help = help || isHelp;
        option = option || !isHelp;
    }
    if (help && !option) {
        std::printf("usage: %s\n", usage);
        return 0;
    }
    if (option || argc != paths + 1) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    return -1;
}

} // namespace velk::support
