/*
 * Turns the bytes a terminal sends into PC key entries. feed takes them one at a time through
 * step, a state machine that keeps a half-read sequence between calls, and flush settles what is
 * left when no more bytes are to be waited for. A complete sequence reaches sequence_ends, which
 * tries the terminal's own table (local_) before the built-in xterm, rxvt and Linux console forms.
 * Bytes read too far in search of a longer local match go to replay_ and are decoded again before
 * new input.
 */
#include "platform/console/key_decoder.h"

#include "platform/pc/cp437.h"
#include "platform/pc/keyboard.h"

#include <optional>

namespace {

constexpr uint8_t esc = 0x1B;
constexpr uint8_t ctrl_c = 0x03;
constexpr uint8_t bel = 0x07;
constexpr uint8_t can = 0x18;
constexpr uint8_t sub = 0x1A;

// What follows Esc to begin a string a terminal sends in reply: DCS, SOS, OSC, PM, APC.
bool introduces_string(char c)
{
    return c == 'P' || c == 'X' || c == ']' || c == '^' || c == '_';
}

uint8_t scan_code(named_key key, uint8_t modifiers)
{
    return pc::scan_code(key, key_modifier::held_keys(modifiers));
}

std::optional<uint8_t> alt_scan_code(uint8_t c)
{
    return pc::alt_scan_code(static_cast<char>(c));
}

bool is_final(uint8_t b)
{
    return b >= 0x40 && b <= 0x7E;
}

// xterm's modifier parameter: 1 plus the bits of Shift, Alt and Ctrl.
std::optional<uint8_t> modifiers_of(int parameter)
{
    // 1 would mean no modifier held, and values past 8 carry a further bit; both are refused.
    // Example: 5 gives 4, the Ctrl bit, so key_modifier's bits must keep xterm's order.
    if (parameter < 2 || parameter > 8)
        return std::nullopt;
    return static_cast<uint8_t>(parameter - 1);
}

struct key_with_modifiers {
    named_key key;
    uint8_t modifiers;
};

// The VT220 numbers of CSI n ~, with rxvt's and the Linux console's extra numbers for Home and End, and
// rxvt's Shift-F3 to Shift-F10 as F13 to F20 (Shift-F1 and Shift-F2 arrive as F11 and F12).
std::optional<key_with_modifiers> tilde_key(int number)
{
    using enum pc::extended_key;
    // The casts below count on named_key numbering F1 to F12 from 0. The numbers have gaps, as at
    // 16 and 22, so each run has its own offset: 15 - 11 = 4 is F5, while 17 - 12 = 5 is F6.
    switch (number) {
    case 1:
    case 7:
        return key_with_modifiers{home, 0};
    case 2:
        return key_with_modifiers{insert, 0};
    case 3:
        return key_with_modifiers{del, 0};
    case 4:
    case 8:
        return key_with_modifiers{end, 0};
    case 5:
        return key_with_modifiers{page_up, 0};
    case 6:
        return key_with_modifiers{page_down, 0};
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return key_with_modifiers{static_cast<named_key>(number - 11), 0};
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return key_with_modifiers{static_cast<named_key>(number - 12), 0};
    case 23:
    case 24:
        return key_with_modifiers{static_cast<named_key>(number - 13), 0};
    case 25:
    case 26:
        return key_with_modifiers{static_cast<named_key>(number - 23), key_modifier::shift};
    case 28:
    case 29:
        return key_with_modifiers{static_cast<named_key>(number - 24), key_modifier::shift};
    case 31:
    case 32:
    case 33:
    case 34:
        return key_with_modifiers{static_cast<named_key>(number - 25), key_modifier::shift};
    default:
        return std::nullopt;
    }
}

// The final letter of CSI and SS3 cursor and function keys.
std::optional<named_key> letter_key(uint8_t letter)
{
    using enum pc::extended_key;
    switch (letter) {
    case 'P':
        return f1;
    case 'Q':
        return f2;
    case 'R':
        return f3;
    case 'S':
        return f4;
    case 'A':
        return up;
    case 'B':
        return down;
    case 'C':
        return right;
    case 'D':
        return left;
    case 'H':
        return home;
    case 'F':
        return end;
    default:
        return std::nullopt;
    }
}

// rxvt's arrows with a lower-case final: Shift after CSI, Ctrl after SS3.
std::optional<named_key> rxvt_arrow(uint8_t letter)
{
    using enum pc::extended_key;
    switch (letter) {
    case 'a':
        return up;
    case 'b':
        return down;
    case 'c':
        return right;
    case 'd':
        return left;
    default:
        return std::nullopt;
    }
}

// The parameters of CSI or SS3: numbers separated by ';'. More than two, or anything else
// (private markers, sub-parameters, intermediates), is no key.
struct parameters {
    std::array<int, 2> values{};
    int count = 0;
    bool usable = true;
};

parameters parse_parameters(std::string_view text)
{
    parameters p;
    if (text.empty())
        return p;
    p.count = 1;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            int& v = p.values[static_cast<size_t>(p.count - 1)];
            // The cap keeps a long run of digits from overflowing int; 10000 matches no key number
            // or modifier.
            v = std::min(v * 10 + (c - '0'), 10000);
        } else if (c == ';' && p.count < 2) {
            ++p.count;
        } else {
            p.usable = false;
        }
    }
    return p;
}

// Decodes what stands between CSI and its final byte. Example: "1;5" with 'C' gives right with
// Ctrl, and "3;5" with '~' gives del with Ctrl.
std::optional<key_with_modifiers> csi_key(std::string_view parameter_text, uint8_t final)
{
    const parameters p = parse_parameters(parameter_text);
    if (!p.usable)
        return std::nullopt;
    switch (final) {
    case '~':
    case '$':
    case '^':
    case '@': {
        // rxvt's '$', '^' and '@' already say the modifiers, so a second parameter is accepted
        // with '~' alone.
        if (p.count == 0 || (p.count == 2 && final != '~'))
            return std::nullopt;
        auto key = tilde_key(p.values[0]);
        if (!key)
            return std::nullopt;
        if (final == '$')
            key->modifiers |= key_modifier::shift;
        else if (final == '^')
            key->modifiers |= key_modifier::ctrl;
        else if (final == '@')
            key->modifiers |= key_modifier::ctrl | key_modifier::shift;
        if (p.count == 2) {
            auto m = modifiers_of(p.values[1]);
            if (!m)
                return std::nullopt;
            key->modifiers |= *m;
        }
        return key;
    }
    case 'Z':
        if (p.count == 0)
            return key_with_modifiers{named_key::back_tab, key_modifier::shift};
        return std::nullopt;
    default:
        break;
    }
    if (auto arrow = rxvt_arrow(final); arrow && p.count == 0)
        return key_with_modifiers{*arrow, key_modifier::shift};
    auto key = letter_key(final);
    if (!key)
        return std::nullopt;
    // CSI P to CSI S without parameters are not F1 to F4 anywhere we know of.
    if (p.count == 0 && *key > named_key::f4)
        return key_with_modifiers{*key, 0};
    if (p.count == 2 && p.values[0] == 1)
        if (auto m = modifiers_of(p.values[1]))
            return key_with_modifiers{*key, *m};
    return std::nullopt;
}

std::optional<key_with_modifiers> ss3_key(std::string_view digits, uint8_t final)
{
    if (auto arrow = rxvt_arrow(final); arrow && digits.empty())
        return key_with_modifiers{*arrow, key_modifier::ctrl};
    auto key = letter_key(final);
    if (!key)
        return std::nullopt;
    if (digits.empty())
        return key_with_modifiers{*key, 0};
    // A lone digit is the modifier parameter itself: Esc O 5 C is right with Ctrl. Longer runs are
    // refused.
    if (digits.size() == 1)
        if (auto m = modifiers_of(digits[0] - '0'))
            return key_with_modifiers{*key, *m};
    return std::nullopt;
}

} // namespace

key_decoder::key_decoder(std::span<const key_sequence> local_sequences)
{
    for (const key_sequence& local : local_sequences) {
        // step takes Ctrl-C before any matching, so a sequence holding it could not complete. The
        // length limit bounds how much local_tail collects. A repeated sequence takes the later
        // entry.
        if (local.bytes.size() < 2 || local.bytes.size() > max_sequence
            || local.bytes.find(static_cast<char>(ctrl_c)) != std::string::npos)
            continue;
        local_[local.bytes] = {local.key, local.modifiers};
        // Sequences starting with Esc are found through the grammar, in sequence_ends; others need
        // their first byte marked, so that start does not take it for a plain character.
        if (const auto first = static_cast<uint8_t>(local.bytes[0]); first != esc)
            local_starts_[first] = true;
    }
}

void key_decoder::feed(std::string_view bytes, std::vector<key_entry>& out)
{
    for (char c : bytes) {
        step(static_cast<uint8_t>(c), out);
        drain_replay(out);
    }
}

// Call when no more bytes are expected soon: only then can a lone Esc be told from the start of a
// sequence. It loops because replayed bytes may open a new sequence; each round of local_ends uses
// up at least one byte, so the ground state is reached.
void key_decoder::flush(std::vector<key_entry>& out)
{
    while (state_ != state::ground) {
        switch (state_) {
        case state::escape:
            out.push_back(alt_ ? key_entry{0, 1} : key_entry{27, 0});
            reset();
            break;
        case state::local_tail:
            local_ends(out);
            drain_replay(out);
            break;
        case state::reply_string:
            // An introducer alone is the Alt key it also is; a string cut off is dropped.
            if (string_length_ == 0)
                emit_sequence(pending_, out);
            reset();
            break;
        case state::reply_string_escape:
            reset();
            out.push_back({27, 0});
            break;
        default:
            reset();
        }
    }
}

// Forgets the current sequence. replay_ is left alone, as it holds input still to be decoded. Keys
// must be emitted before the call, since it clears alt_ and pending_.
void key_decoder::reset()
{
    state_ = state::ground;
    pending_.clear();
    alt_ = false;
    grammar_length_ = 0;
    matched_length_ = 0;
    string_length_ = 0;
    mouse_left_ = 0;
    mouse_continuation_ = false;
}

// Settles a search for a longer local sequence that failed: the longest local match wins, else the
// sequence the grammar had completed, else the first byte as a plain key. The unused bytes are
// read again. Example: with Esc a b and Esc a b c d in the table, Esc a b c x gives the key of Esc
// a b and replays c and x.
void key_decoder::local_ends(std::vector<key_entry>& out)
{
    std::string rest;
    if (matched_length_ > 0) {
        rest = pending_.substr(matched_length_);
        emit_key(local_.find(std::string_view(pending_).substr(0, matched_length_))->second, out);
        reset();
    } else if (grammar_length_ == 0) {
        rest = pending_.substr(1);
        const auto first = static_cast<uint8_t>(pending_[0]);
        reset();
        // start would find the byte in local_starts_ and enter local_tail again without end, hence
        // start_plain.
        start_plain(first, out);
    } else {
        rest = pending_.substr(grammar_length_);
        pending_.resize(grammar_length_);
        emit_sequence(pending_, out);
        reset();
    }
    // In front, because these bytes came before whatever replay_ still holds.
    replay_.insert(0, rest);
}

void key_decoder::drain_replay(std::vector<key_entry>& out)
{
    while (!replay_.empty()) {
        auto byte = static_cast<uint8_t>(replay_.front());
        replay_.erase(0, 1);
        step(byte, out);
    }
}

void key_decoder::step(uint8_t byte, std::vector<key_entry>& out)
{
    // Taken in every state, so a break gets through even inside a reply string or mouse report.
    // The flush keeps earlier keys ahead of it.
    if (byte == ctrl_c) {
        flush(out);
        out.push_back(ctrl_break_entry);
        return;
    }
    switch (state_) {
    case state::ground:
        start(byte, out);
        return;
    case state::utf8:
        if (byte < next_low_ || byte > next_high_) {
            state_ = state::ground; // the cut-off character is dropped
            start(byte, out);
            return;
        }
        // Each further byte adds six bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9. A narrowed
        // range applies to the second byte only.
        code_point_ = (code_point_ << 6) | (byte & 0x3F);
        next_low_ = 0x80;
        next_high_ = 0xBF;
        if (--utf8_left_ == 0) {
            state_ = state::ground;
            if (auto cp437 = pc::cp437_from_unicode(code_point_))
                out.push_back({*cp437, 0});
        }
        return;
    case state::escape:
        if (byte == '[' || byte == 'O') {
            pending_ += static_cast<char>(byte);
            state_ = byte == '[' ? state::csi : state::ss3;
        } else if (alt_) {
            // Esc Esc and no sequence: the first Esc was a key of its own.
            out.push_back({27, 0});
            alt_ = false;
            // The state is still escape with one Esc pending, so Esc Esc a gives Esc and then
            // Alt-a; a third Esc sets alt_ again.
            step(byte, out);
        } else if (byte == esc) {
            alt_ = true;
        } else if (byte >= 0x20 && byte <= 0x7E) {
            pending_ += static_cast<char>(byte);
            sequence_ends(out);
        } else {
            // A control byte, 0x7F or a byte of 0x80 and up makes no Alt key: Esc counts alone and
            // the byte after it separately.
            out.push_back({27, 0});
            reset();
            start(byte, out);
        }
        return;
    case state::csi:
        csi_byte(byte, out);
        return;
    case state::csi_skip:
        // An over-long sequence is swallowed up to its final byte, so its tail does not appear as
        // typed characters.
        if (byte >= 0x20 && byte <= 0x3F && byte != '$')
            return;
        reset();
        if (!is_final(byte) && byte != '$')
            start(byte, out);
        return;
    case state::ss3:
        if (byte >= '0' && byte <= '9') {
            if (pending_.size() < max_sequence) {
                pending_ += static_cast<char>(byte);
            } else {
                pending_.clear();
                state_ = state::csi_skip;
            }
        } else if (is_final(byte)) {
            pending_ += static_cast<char>(byte);
            sequence_ends(out);
        } else {
            reset();
            start(byte, out);
        }
        return;
    case state::linux_key:
        if (is_final(byte)) {
            pending_ += static_cast<char>(byte);
            sequence_ends(out);
        } else {
            reset();
            start(byte, out);
        }
        return;
    case state::local_tail: {
        pending_ += static_cast<char>(byte);
        const auto found = local_.find(pending_);
        if (local_prefix(pending_)) {
            if (found != local_.end())
                matched_length_ = pending_.size();
        } else if (found != local_.end()) {
            emit_key(found->second, out);
            reset();
        } else {
            local_ends(out);
        }
        return;
    }
    case state::reply_string:
        // After max_string bytes without an end the string is given up and input counts as keys
        // again, so a lost terminator cannot swallow typing for good.
        if (byte == bel || byte == can || byte == sub)
            reset();
        else if (byte == esc)
            state_ = state::reply_string_escape;
        else if (++string_length_ >= max_string)
            reset();
        return;
    case state::reply_string_escape:
        reset();
        if (byte == '\\')
            return;
        // Any other Esc ends the string and begins what follows.
        start(esc, out);
        step(byte, out);
        return;
    case state::mouse_report:
        // A position past 94 may come as a UTF-8 character of two bytes.
        if (mouse_continuation_) {
            mouse_continuation_ = false;
            if (byte >= 0x80 && byte <= 0xBF) {
                if (mouse_left_ == 0)
                    reset();
                return;
            }
            if (mouse_left_ == 0) {
                reset();
                start(byte, out);
                return;
            }
        }
        mouse_continuation_ = byte >= 0xC2 && byte <= 0xDF;
        // The last position may still have a second half, so the report then stays open for one
        // byte more.
        if (--mouse_left_ == 0 && !mouse_continuation_)
            reset();
        return;
    }
}

void key_decoder::start(uint8_t byte, std::vector<key_entry>& out)
{
    // A byte that begins a local sequence waits in local_tail even if it is also an ordinary
    // character; local_ends gives it back as one when no match comes. grammar_length_ is 0 here,
    // which tells local_ends so.
    if (local_starts_[byte]) {
        pending_.assign(1, static_cast<char>(byte));
        alt_ = false;
        state_ = state::local_tail;
        return;
    }
    start_plain(byte, out);
}

void key_decoder::start_plain(uint8_t byte, std::vector<key_entry>& out)
{
    if (byte >= 0x80) {
        // Only the shortest form of a character, and no surrogates.
        next_low_ = 0x80;
        next_high_ = 0xBF;
        // C0 and C1 could only spell over-long forms and are left out. For the same kind of reason
        // some first bytes limit the second: ED stops at 9F, just before the surrogates at U+D800.
        if (byte >= 0xC2 && byte <= 0xDF) {
            utf8_left_ = 1;
            code_point_ = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            utf8_left_ = 2;
            code_point_ = byte & 0x0F;
            if (byte == 0xE0)
                next_low_ = 0xA0;
            else if (byte == 0xED)
                next_high_ = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            utf8_left_ = 3;
            code_point_ = byte & 0x07;
            if (byte == 0xF0)
                next_low_ = 0x90;
            else if (byte == 0xF4)
                next_high_ = 0x8F;
        } else {
            return; // a stray continuation byte or one that never starts a character
        }
        state_ = state::utf8;
    } else if (byte == esc) {
        pending_.assign(1, static_cast<char>(esc));
        alt_ = false;
        state_ = state::escape;
    } else if (byte == 0x7F) {
        out.push_back({8, 0});
    } else if (byte == 0x00) {
        out.push_back({0, 3}); // Ctrl-@
    } else {
        out.push_back({byte, 0});
    }
}

void key_decoder::csi_byte(uint8_t byte, std::vector<key_entry>& out)
{
    // Tested first, as '[' is also a final byte and would end the sequence. It counts only
    // straight after Esc [, the two bytes pending.
    if (byte == '[' && pending_.size() == 2) {
        pending_ += static_cast<char>(byte);
        state_ = state::linux_key;
    } else if (byte >= 0x20 && byte <= 0x3F && byte != '$') {
        if (pending_.size() >= max_sequence) {
            pending_.clear();
            state_ = state::csi_skip;
            return;
        }
        pending_ += static_cast<char>(byte);
    } else if (byte == '$' || is_final(byte)) {
        // rxvt ends its shifted keys with '$', which is an intermediate byte by the grammar.
        pending_ += static_cast<char>(byte);
        sequence_ends(out);
    } else {
        // Broken off: what came so far is dropped, the byte starts afresh.
        reset();
        start(byte, out);
    }
}

// Decides about a sequence complete by the grammar. The local table comes first, so a terminal can
// redefine standard sequences; while a longer local entry is possible, grammar_length_ and
// matched_length_ record what to fall back on.
void key_decoder::sequence_ends(std::vector<key_entry>& out)
{
    const auto found = local_.find(pending_);
    if (local_prefix(pending_)) {
        grammar_length_ = pending_.size();
        matched_length_ = found != local_.end() ? pending_.size() : 0;
        state_ = state::local_tail;
    } else if (found != local_.end()) {
        emit_key(found->second, out);
        reset();
    } else if (pending_ == "\x1b[M") {
        // An X10 mouse report: three bytes of button and position follow, whatever their values.
        state_ = state::mouse_report;
        mouse_left_ = 3;
    } else if (pending_.size() == 2 && introduces_string(pending_[1])) {
        // Esc P starts a reply but is also Alt-P; the bytes that follow decide, or flush when none
        // do.
        state_ = state::reply_string;
        string_length_ = 0;
    } else {
        emit_sequence(pending_, out);
        reset();
    }
}

bool key_decoder::local_prefix(std::string_view bytes) const
{
    // The first entry after bytes itself: any longer one that begins with them sorts right after.
    auto next = local_.upper_bound(bytes);
    return next != local_.end() && next->first.size() > bytes.size() && next->first.starts_with(bytes);
}

// Emits the key a whole sequence stands for, or nothing when it is unknown, so terminal reports do
// not turn into typed letters.
void key_decoder::emit_sequence(std::string_view bytes, std::vector<key_entry>& out) const
{
    std::optional<key_with_modifiers> key;
    auto second = static_cast<uint8_t>(bytes[1]);
    auto final = static_cast<uint8_t>(bytes.back());
    if (second == '[' && bytes.size() == 4 && bytes[2] == '[') {
        // The Linux console's F1 to F5.
        if (final >= 'A' && final <= 'E')
            key = key_with_modifiers{static_cast<named_key>(final - 'A'), 0};
    } else if (second == '[') {
        // Leaves out two bytes at the front and the final one: Esc [ 1 ; 5 C passes "1;5". CSI and
        // SS3 sequences arrive here with three bytes or more, so size - 3 cannot wrap.
        key = csi_key(bytes.substr(2, bytes.size() - 3), final);
    } else if (second == 'O') {
        key = ss3_key(bytes.substr(2, bytes.size() - 3), final);
    } else if (auto scan = alt_scan_code(second); scan && !alt_) {
        out.push_back({0, *scan});
        return;
    }
    if (key)
        emit_key({key->key, key->modifiers}, out);
}

void key_decoder::emit_key(decoded_key key, std::vector<key_entry>& out) const
{
    // alt_ stands for an extra Esc in front, which is not in pending_: Esc Esc [ A is up with Alt.
    // The OR leaves a sequence that already names Alt unchanged.
    out.push_back({0, scan_code(key.key, static_cast<uint8_t>(key.modifiers | (alt_ ? key_modifier::alt : 0)))});
}
