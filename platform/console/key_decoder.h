#pragma once

#include "platform/console/console_host.h"

#include <array>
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

// The PC's shift keys held for a terminal's modifier bits.
constexpr pc::shift_keys held_keys(uint8_t modifiers)
{
    return {.shift = (modifiers & shift) != 0, .ctrl = (modifiers & ctrl) != 0, .alt = (modifiers & alt) != 0};
}
} // namespace key_modifier

struct key_sequence {
    std::string bytes;
    named_key key;
    uint8_t modifiers = 0;
};

// Turns the bytes a terminal sends for keys into PC keyboard buffer entries.
//
// Escape sequences are parsed by their grammar (CSI with parameters, SS3, the Linux console's ESC [ [)
// one byte at a time, then the parsed form is mapped to a key. The work per byte is bounded, and so is a
// sequence in progress: one that grows longer is dropped whole. Ctrl-C (0x03) always ends what is pending
// and is the break.
//
// What a terminal sends that is no key is dropped: its replies (OSC, DCS, APC, PM and SOS strings, read
// to their terminator or a bound) and mouse reports (X10, SGR, urxvt). A string introducer that nothing
// follows in time is the Alt key it also is.
class key_decoder {
public:
    // The local terminal's own sequences take precedence over the built-in meanings, also where they
    // run on past the point the grammar would end a sequence (interix sends F1 as ESC F 1), and whatever
    // byte they begin with (wyse50 sends F1 as ^A @ CR); a single byte keeps its own meaning. One that is
    // the start of a longer one waits for more as an Esc does.
    explicit key_decoder(std::span<const key_sequence> local_sequences = {});

    // A sequence cut off at the end of the bytes is kept until more arrive or flush().
    void feed(std::string_view bytes, std::vector<key_entry>& out);
    // Nothing more came in time: a lone Esc is the Esc key, an unfinished sequence is dropped.
    void flush(std::vector<key_entry>& out);
    bool has_partial() const { return state_ != state::ground; }

    // The longest sequence in progress that is kept; a longer one is dropped whole.
    static constexpr size_t max_sequence = 32;
    // The longest reply string read to its end; at this bound it is dropped and what follows is keys.
    static constexpr size_t max_string = 256;

private:
    enum class state : uint8_t {
        ground,
        utf8,
        escape,
        csi,
        csi_skip,
        ss3,
        linux_key,
        local_tail,
        reply_string,
        reply_string_escape,
        mouse_report,
    };
    struct decoded_key {
        named_key key;
        uint8_t modifiers;
    };

    void step(uint8_t byte, std::vector<key_entry>& out);
    void start(uint8_t byte, std::vector<key_entry>& out);
    void start_plain(uint8_t byte, std::vector<key_entry>& out);
    // Bytes that looked like a local sequence are none (or only their longest match is): what they are
    // by the grammar is given, the rest decoded again.
    void local_ends(std::vector<key_entry>& out);
    void csi_byte(uint8_t byte, std::vector<key_entry>& out);
    void drain_replay(std::vector<key_entry>& out);
    // The grammar says the pending bytes are a whole sequence; a local sequence may still run on.
    void sequence_ends(std::vector<key_entry>& out);
    void emit_sequence(std::string_view bytes, std::vector<key_entry>& out) const;
    void emit_key(decoded_key key, std::vector<key_entry>& out) const;
    bool local_prefix(std::string_view bytes) const;
    void reset();

    std::map<std::string, decoded_key, std::less<>> local_;
    state state_ = state::ground;
    // The escape sequence in progress, without an Esc in front of it that makes it an Alt key.
    std::string pending_;
    bool alt_ = false;
    size_t grammar_length_ = 0; // in local_tail: where the grammar ended the sequence; 0 for a plain start
    size_t matched_length_ = 0; // in local_tail: the longest local sequence found so far
    size_t string_length_ = 0; // in reply_string: the bytes of the string so far
    int mouse_left_ = 0; // in mouse_report: characters of the X10 report still to come
    bool mouse_continuation_ = false; // in mouse_report: the second byte of a character may come
    std::array<bool, 256> local_starts_{}; // first bytes of local sequences other than Esc
    // Bytes to decode again before the next input byte: what followed a sequence that looked local.
    std::string replay_;
    char32_t code_point_ = 0;
    int utf8_left_ = 0;
    uint8_t next_low_ = 0x80, next_high_ = 0xBF;
};
