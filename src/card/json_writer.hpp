// The card's JSON written straight into text: objects of strings, whole
// numbers, booleans and null, compact or two-space indented. Its output is
// that of nlohmann::json's dump() (compact) and dump(2) (indented) on the
// same values, which the tools printed before the core wrote its own and
// which the tests hold it to; building that library's tree for each answer
// cost more than all the card's rules together.
#ifndef VELK_CARD_JSON_WRITER_HPP
#define VELK_CARD_JSON_WRITER_HPP

#include <cstddef>
#include <string>
#include <string_view>

namespace velk::card {

class JsonWriter {
public:
    explicit JsonWriter(bool pretty) : pretty_(pretty) { out_.reserve(4096); }

    void begin_object();
    void end_object();
    // The next member's key; its value follows with one of the calls below
    // or an object.
    void key(std::string_view name);
    void string(std::string_view utf8);
    void number(long value);
    void boolean(bool value);
    void null();

    // The text, with a line feed at the end when indented.
    std::string finish();

private:
    void indent(int depth);

    std::string out_;
    bool pretty_;
    int depth_ = 0;
    bool empty_ = true; // the innermost open object has no member yet
};

} // namespace velk::card

#endif
