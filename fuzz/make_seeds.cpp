// Writes the seed corpora of both fuzzers: the sample card of every kind,
// as a bare text block for fuzz_decode and as a plain mode-0 and mode-1
// read of it for fuzz_read, plus the edge cards that reach each failure
// of the decoder.
//
// Usage: make_seeds <decode corpus folder> <read corpus folder>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "decode_fixture.hpp"
#include "generator_args.hpp"
#include "read_scenario.hpp"

namespace {

using velk::support::TextBlockBuilder;

struct Seed {
    const char *name;
    TextBlockBuilder card;
};

std::vector<Seed> seeds()
{
    using velk::test::sample_card;
    return {
        {"resident-id", sample_card(VELK_KIND_RESIDENT_ID)},
        {"residence-permit", sample_card(VELK_KIND_RESIDENCE_PERMIT)},
        {"permanent-residence", sample_card(VELK_KIND_PERMANENT_RESIDENCE)},
        {"permanent-residence-v2", sample_card(VELK_KIND_PERMANENT_RESIDENCE_V2)},
        {"v2-blank-link", sample_card(VELK_KIND_PERMANENT_RESIDENCE_V2).set("link", "   ")},
        {"v2-bad-link", sample_card(VELK_KIND_PERMANENT_RESIDENCE_V2).set("link", "x<7")},
        {"gender-9", sample_card(VELK_KIND_RESIDENT_ID).set("gender", "9")},
        {"gender-7", sample_card(VELK_KIND_RESIDENT_ID).set("gender", "7")},
        {"nation-56", sample_card(VELK_KIND_RESIDENT_ID).set("nation", "56")},
        {"nation-57", sample_card(VELK_KIND_RESIDENT_ID).set("nation", "57")},
    };
}

bool write_file(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A read of `text` in `mode` with the sample photo and nothing forced.
std::vector<std::uint8_t> read_seed(const velk::support::TextBlock &text, std::uint8_t mode)
{
    std::vector<std::uint8_t> bytes(velk::fuzz::kScenarioHeaderBytes, 0);
    bytes[0] = mode;
    bytes[2] = 16; // the 17th served port: 1001
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    if (const int status = velk::support::generator_usage(
            argc, argv, 2, "fuzz_make_seeds <decode corpus folder> <read corpus folder>");
        status >= 0)
        return status;
    const std::string decodeDir = argv[1];
    const std::string readDir = argv[2];
    for (const Seed &seed : seeds()) {
        const velk::support::TextBlock &text = seed.card.block();
        const bool ok = write_file(decodeDir + "/" + seed.name,
                                   std::vector<std::uint8_t>(text.begin(), text.end())) &&
                        write_file(readDir + "/" + seed.name + "-mode0", read_seed(text, 0)) &&
                        write_file(readDir + "/" + seed.name + "-mode1", read_seed(text, 1));
        if (!ok) {
            std::fprintf(stderr, "make_seeds: cannot write the seeds of %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}
