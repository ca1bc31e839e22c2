#pragma once

#include "platform/console/console_host.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A sequence a terminal sends names one of the PC's keys with character code 0.
using named_key = pc::extended_key;

namespace key_modifier {
constexpr uint8_t shift = 1;
constexpr uint8_t alt = 2;
constexpr uint8_t ctrl = 4;
} // namespace key_modifier

struct key_sequence {
    std::string bytes;
    named_key key;
    uint8_t modifiers = 0;
};

// Turns the bytes a terminal sends for keys into PC keyboard buffer entries.
class key_decoder {
public:
    // The local terminal's own sequences take precedence over the built-in ones.
    explicit key_decoder(std::span<const key_sequence> local_sequences = {});

    // A sequence cut off at the end of the bytes is kept until more arrive or flush().
    void feed(std::string_view bytes, std::vector<key_entry>& out);
    // Nothing more came in time: a lone Esc is the Esc key, an unfinished sequence is dropped.
    void flush(std::vector<key_entry>& out);
    bool has_partial() const { return !partial_.empty(); }

private:
    struct decoded_key {
        named_key key;
        uint8_t modifiers;
    };
    // Length of the input unit at the start of bytes; 0 when it is cut off.
    static size_t unit_length(std::string_view bytes);
    void decode_unit(std::string_view unit, std::vector<key_entry>& out) const;
    void decode_escape(std::string_view unit, std::vector<key_entry>& out) const;
    void add(std::string bytes, named_key key, uint8_t modifiers);

    std::map<std::string, decoded_key, std::less<>> sequences_;
    std::string partial_;
};
