// card-dump CARD_FILE TEXT_OUT PHOTO_OUT
//
// Writes the 256-byte text block and the 1024 packed photo bytes that the
// simulated reader serves for a card file, so that the tool tests can feed
// velk-decode and the photo codec exactly what velk-read gets.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "moxapi.h"
#include "moxsim.h"

namespace {

bool write_file(const char *path, const std::uint8_t *bytes, std::uint32_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes), static_cast<std::streamsize>(size));
    return static_cast<bool>(out.flush());
}

bool expect(const char *step, std::int32_t status, std::int32_t wanted)
{
    if (status == wanted)
        return true;
    std::cerr << "card-dump: " << step << " returned " << status << '\n';
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::cerr << "usage: card-dump CARD_FILE TEXT_OUT PHOTO_OUT\n";
        return 2;
    }
    if (moxsim_load_card_file(argv[1]) != MOXSIM_OK)
        return 1;
    const std::int32_t port = MOXSIM_DEFAULT_PORT;
    std::uint8_t info[MOX_CARD_INFO_SIZE];
    std::uint8_t text[MOX_TEXT_SIZE];
    std::uint8_t photo[MOX_PHOTO_SIZE];
    std::uint32_t textLength = 0;
    std::uint32_t photoLength = 0;
    const bool read =
        expect("MOX_OpenPort", MOX_OpenPort(port, 0), MOXSIM_OK) &&
        expect("MOX_StartFindIDCard", MOX_StartFindIDCard(port, info, 0), MOXSIM_CARD_FOUND) &&
        expect("MOX_SelectIDCard", MOX_SelectIDCard(port, info, 0), MOXSIM_OK) &&
        expect("MOX_ReadBaseMsg", MOX_ReadBaseMsg(port, text, &textLength, photo, &photoLength, 0),
               MOXSIM_OK);
    MOX_ClosePort(port, 0);
    if (!read)
        return 1;
    if (!write_file(argv[2], text, textLength) || !write_file(argv[3], photo, photoLength)) {
        std::cerr << "card-dump: cannot write the output files\n";
        return 1;
    }
    return 0;
}
