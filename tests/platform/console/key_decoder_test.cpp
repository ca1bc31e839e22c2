#include "platform/console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using keys = std::vector<key_entry>;

std::string show(const keys& entries)
{
    std::string text;
    for (key_entry e : entries)
        text.append("{")
            .append(std::to_string(e.char_code))
            .append(",")
            .append(std::to_string(e.scan_code))
            .append("}");
    return text;
}

keys decode(const std::string& bytes)
{
    key_decoder decoder;
    keys out;
    decoder.feed(bytes, out);
    decoder.flush(out);
    return out;
}

struct encoding_case {
    const char* terminal;
    std::string bytes;
    keys expected;
};

TEST(key_decoder, terminal_encodings)
{
    const encoding_case cases[] = {
        {"plain", "a~", {{'a', 0}, {'~', 0}}},
        {"enter, tab, backspace", "\r\t\x7f\b", {{13, 0}, {9, 0}, {8, 0}, {8, 0}}},
        {"ctrl letters", "\x01\x1a\x13", {{1, 0}, {26, 0}, {19, 0}}},
        {"ctrl-c is ctrl-break", "\x03", {ctrl_break_entry}},
        {"ctrl-@", std::string(1, '\0'), {{0, 3}}},
        {"utf-8 with a cp437 byte", "\xc3\xa9\xc5\x91\xe2\x96\x92", {{0x82, 0}, {0xB1, 0}}}, // é, ő dropped, ▒
        {"utf-8 without one", "\xe2\x82\xac", {}}, // €
        {"lone esc", "\x1b", {{27, 0}}},
        {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {{0, 59}, {0, 60}, {0, 61}, {0, 62}}},
        {"xterm F5-F12", "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {{0, 63}, {0, 64}, {0, 68}, {0, 133}, {0, 134}}},
        {"xterm modified F1", "\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[1;7P", {{0, 84}, {0, 94}, {0, 104}, {0, 104}}},
        {"xterm modified F6, F12", "\x1b[17;2~\x1b[17;5~\x1b[24;3~", {{0, 89}, {0, 99}, {0, 140}}},
        {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA", {{0, 72}, {0, 80}, {0, 77}, {0, 75}, {0, 72}}},
        {"xterm modified arrows", "\x1b[1;5C\x1b[1;3A\x1b[1;2D", {{0, 116}, {0, 152}, {0, 75}}},
        {"xterm home end", "\x1b[H\x1b[F\x1bOH\x1bOF", {{0, 71}, {0, 79}, {0, 71}, {0, 79}}},
        {"vt220 editing keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
            {{0, 71}, {0, 82}, {0, 83}, {0, 79}, {0, 73}, {0, 81}}},
        {"vt220 F1-F4", "\x1b[11~\x1b[14~", {{0, 59}, {0, 62}}},
        {"ctrl page keys", "\x1b[5;5~\x1b[6;5~", {{0, 132}, {0, 118}}},
        {"linux console F1-F5", "\x1b[[A\x1b[[E", {{0, 59}, {0, 63}}},
        {"rxvt shift and ctrl", "\x1b[25~\x1b[11^\x1b[23$\x1b[a\x1bOd\x1b[7~",
            {{0, 86}, {0, 94}, {0, 135}, {0, 72}, {0, 115}, {0, 71}}},
        {"shift-tab", "\x1b[Z", {{0, 15}}},
        {"alt letters and digits",
            "\x1b"
            "a\x1bZ\x1b"
            "1\x1b"
            "0",
            {{0, 0x1E}, {0, 0x2C}, {0, 120}, {0, 129}}},
        {"alt with a sequence", "\x1b\x1b[A\x1b\x1bOP", {{0, 152}, {0, 104}}},
        {"alt-esc", "\x1b\x1b", {{0, 1}}},
        {"unknown sequences are dropped whole", "\x1b[99~x\x1b[1;2;3;4Zy\x1bOzq", {{'x', 0}, {'y', 0}, {'q', 0}}},
        {"alt with no pc code", "\x1b!a", {{'a', 0}}},
        {"broken by a control byte", "\x1b[1;\x03", {ctrl_break_entry}},
        {"broken by esc", "\x1b[15\x1bOP", {{0, 59}}},
        {"linux console broken off", "\x1b[[\x1bOP\x1b[[\x03", {{0, 59}, ctrl_break_entry}},
        {"overlong parameters", std::string("\x1b[").append(40, '1').append("~z"), {{'z', 0}}},
        {"invalid utf-8", "\x80\xc3(\xff\xe2\x96", {{'(', 0}}},
        {"utf-8 broken off by a plain byte", "\xe1\x80x\xe0\xbby", {{'x', 0}, {'y', 0}}},
        {"cut off at the end", "a\x1b[1;5", {{'a', 0}}},
    };
    for (const encoding_case& c : cases)
        EXPECT_EQ(show(decode(c.bytes)), show(c.expected)) << c.terminal;
}

TEST(key_decoder, a_sequence_split_across_reads_waits_for_the_rest)
{
    key_decoder decoder;
    keys out;
    decoder.feed("\x1b", out);
    decoder.feed("[1", out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(decoder.has_partial());
    decoder.feed(";5D\xc3", out);
    decoder.feed("\xa1", out);
    EXPECT_EQ(show(out), show({{0, 115}, {0xA0, 0}}));
    EXPECT_FALSE(decoder.has_partial());
}

TEST(key_decoder, the_local_terminal_entries_come_first)
{
    const key_sequence local[] = {{"\x1b[99~", named_key::f5, 0}, {"\x1b[11~", named_key::f10, 0}};
    key_decoder decoder(local);
    keys out;
    decoder.feed("\x1b[99~\x1b[11~\x1b[12~", out);
    EXPECT_EQ(show(out), show({{0, 63}, {0, 68}, {0, 60}}));
}

} // namespace
