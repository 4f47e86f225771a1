// Reading a card file: the text, photo and fingerprint data of one card,
// written as `key = value` lines (CARD_FILES.md describes the format).
#ifndef VELK_STUBS_MOXSIM_CARD_FILE_HPP
#define VELK_STUBS_MOXSIM_CARD_FILE_HPP

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

#include "card_data.hpp"

namespace velk::moxsim {

struct CardFile {
    support::TextBlock text{};
    std::optional<PhotoBytes> photo;  // absent when the file names none
    std::optional<Bytes> fingerprint; // absent when the file names none
};

// A card file that cannot be used. Line 0 stands for the file as a whole.
class CardFileError : public std::runtime_error {
public:
    CardFileError(const std::string &file, std::size_t line, const std::string &problem);

    std::size_t line() const { return line_; }
    const std::string &problem() const { return problem_; }

private:
    std::size_t line_;
    std::string problem_;
};

// What of a card file to build: all of it, or its text block alone (for
// a decoder, which has no use for the photo and fingerprint data and should
// not need the files they name).
enum class CardFileParts { all, textOnly };

// Parses the card file at `path` (UTF-8); files it names are found beside
// it. With CardFileParts::textOnly the photo and fingerprint entries are
// checked against each other but not read, and the result has neither.
// Throws CardFileError, whose what() is the one-line report
// "moxsim: <file>:<line>: <problem>" and problem() the part after it.
CardFile parse_card_file(const std::string &path, CardFileParts parts = CardFileParts::all);

} // namespace velk::moxsim

#endif
