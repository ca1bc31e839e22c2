/*
 * Feeds the bytes a terminal would send into key_decoder and compares the key entries that come
 * out, each a pair of character code and scan code. Most tests run a table of rows, giving each
 * row a new decoder, one feed and then flush, so nothing held back in one row can reach the next.
 * The others split the input over several feed calls or leave flush out, to see what the decoder
 * keeps waiting. A decoder is built either with no argument or with a list of local key sequences,
 * written in the test or taken from terminfo. Results are compared as text, so a failure prints
 * the codes themselves.
 */
#include "platform/console/key_decoder.h"
#include "platform/console/terminfo_caps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using keys = std::vector<key_entry>;

// Lets a table row spell a long run followed by a last key, as in keys(39, {27, 0}) + keys{{0,
// 0x1E}}. The left side is taken by value, so appending to it leaves the caller's vector alone.
keys operator+(keys a, const keys& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Writes both codes in decimal, so {0, 59} becomes "{0,59}" and control codes stay readable in a
// failure. An empty list gives an empty string, which is what rows expecting no key compare with.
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

// The flush tells the decoder that no more bytes follow, and this settles whatever feed held back:
// a lone escape byte becomes {27, 0}, while an unfinished "\x1b[1;5" is dropped.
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
    // Built from a literal, this stops at the first zero byte, which is why the ctrl-@ row gives
    // its length explicitly.
    std::string bytes;
    keys expected;
};

TEST(key_decoder, terminal_encodings)
{
    // In xterm's sequences the number after the semicolon is the modifier: 2 is shift, 3 alt, 5
    // ctrl and 7 ctrl with alt. F1 is thus 59 plain, 84, 94 and 104, and 7 gives 104 as well
    // because alt wins over ctrl. In a run of escape bytes only the last can join what follows: 40
    // of them and an "a" give 39 plain escapes and Alt-A, while 100000 with nothing after them
    // give 99998 plain escapes and one Alt-Esc made of the final two.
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
        {"esc runs", "\x1b\x1b\x1b", {{27, 0}, {0, 1}}},
        {"esc runs before a key", std::string(40, '\x1b') + "a", keys(39, {27, 0}) + keys{{0, 0x1E}}},
        {"a long esc run", std::string(100000, '\x1b'), keys(99998, {27, 0}) + keys{{0, 1}}},
        {"esc then ctrl-c", "\x1b\x03", {{27, 0}, ctrl_break_entry}},
        {"esc esc then ctrl-c", "\x1b\x1b\x03", {{0, 1}, ctrl_break_entry}},
        {"ctrl-c amid keys", "a\x1b\x03z", {{'a', 0}, {27, 0}, ctrl_break_entry, {'z', 0}}},
        {"esc then enter", "\x1b\r", {{27, 0}, {13, 0}}},
        {"esc then a control or a non-ascii byte", "\x1b\t\x1b\xc3\xa9", {{27, 0}, {9, 0}, {27, 0}, {0x82, 0}}},
        {"esc esc then a letter",
            "\x1b\x1b"
            "a",
            {{27, 0}, {0, 0x1E}}},
        {"a long unterminated csi", "\x1b[" + std::string(100000, '1'), {}},
        {"a long csi is dropped up to its end", "\x1b[" + std::string(100000, '1') + ";5Pz", {{'z', 0}}},
        {"a long csi broken by ctrl-c", "\x1b[" + std::string(100000, '2') + "\x03" + "\x1bOP",
            {ctrl_break_entry, {0, 59}}},
        {"a long ss3", "\x1bO" + std::string(100, '5') + "Pz", {{'z', 0}}},
        {"overlong utf-8",
            "\xe0\x81\x81\xc0\xc1"
            "A\xf0\x80\x80\x80",
            {{'A', 0}}},
        {"surrogates and beyond U+10FFFF", "\xed\xa0\x80\xf4\x90\x80\x80\xf5\x80", {}},
        {"the largest forms that are allowed", "\xed\x9f\xbf\xe0\xa0\x80\xe2\x96\x91", {{0xB0, 0}}},
    };
    for (const encoding_case& c : cases)
        EXPECT_EQ(show(decode(c.bytes)), show(c.expected)) << c.terminal;
}

// What terminals send in reply or for the mouse, each followed by a key that must still come through
// alone. The forms are xterm's control sequence documentation's.
TEST(key_decoder, replies_and_mouse_reports_are_no_keys)
{
    // Many rows carry the bytes ; < = > ? @, which are 59 to 64, the same numbers as the scan
    // codes of F1 to F6, so a leaked byte or a mix-up of the two codes would show. An X10 report
    // has three characters after "\x1b[M", not three bytes: in the row with \xc3\x81 that pair is
    // one coordinate, and counting bytes would leave the last ";" behind as a key.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"colour reply ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07"},
        {"colour reply ended by ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\"},
        {"DECRQSS reply",
            "\x1b"
            "P1$r0;1;3;4;5;7;8;9m\x1b\\"},
        {"XTGETTCAP reply", "\x1bP1+r544e=787465726d\x1b\\"},
        {"APC string", "\x1b_Gi=31;OK\x1b\\"},
        {"PM string", "\x1b^privacy message;<=>?@\x1b\\"},
        {"SOS string", "\x1bXstart of string;;;\x1b\\"},
        {"OSC cancelled by CAN", "\x1b]2;title;<=\x18"},
        {"X10 mouse report on F1's code", "\x1b[M ;;"},
        {"X10 mouse reports of every key code", "\x1b[M;<=\x1b[M>?@\x1b[M@@@"},
        {"X10 mouse report with an extended coordinate", "\x1b[M \xc3\x81;"},
        {"SGR mouse press and release", "\x1b[<0;59;60M\x1b[<0;59;60m"},
        {"urxvt mouse report", "\x1b[32;59;60M"},
        {"device attributes", "\x1b[?64;1;2;6;22c"},
    };
    // The F1 added at the end checks both directions: a reply that ends too early leaves extra
    // entries before {0, 59}, and one that runs on too far swallows it.
    for (const auto& c : cases)
        EXPECT_EQ(show(decode(c.bytes + "\x1bOP")), show({{0, 59}})) << c.what;
}

TEST(key_decoder, a_reply_string_ends_at_its_bound_or_a_break_and_alone_is_an_alt_key)
{
    // The bound counts the bytes after the introducer, so exactly max_string of them are dropped
    // and the "a" after them is a key again. An introducer with nothing behind it is settled by
    // flush as Alt with that character, but once a string has begun, flush drops it.
    const struct {
        const char* what;
        std::string bytes;
        keys expected;
    } cases[] = {
        {"an endless string gives up at its bound", "\x1b]" + std::string(key_decoder::max_string, 'x') + "ab",
            {{'a', 0}, {'b', 0}}},
        {"ctrl-c ends a string", "\x1b]11;rgb:\x03z", {ctrl_break_entry, {'z', 0}}},
        {"esc ends a string and begins a key", "\x1bPxyz\x1bOP", {{0, 59}}},
        {"an introducer alone is alt", "\x1bP", {{0, 0x19}}},
        {"alt-] alone has no pc code", "\x1b]", {}},
        {"a string cut off is dropped", "\x1b]11;rgb:00", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(decode(c.bytes)), show(c.expected)) << c.what;
}

TEST(key_decoder, a_sequence_split_across_reads_waits_for_the_rest)
{
    key_decoder decoder;
    keys out;
    // No flush comes between these calls, so the end of a read must not settle anything: the
    // escape byte could still be a key of its own or the start of a sequence.
    decoder.feed("\x1b", out);
    decoder.feed("[1", out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(decoder.has_partial());
    // This read finishes Ctrl-Left, 115, and also brings the first byte of a two-byte character.
    // The next read completes it as á, which is 0xA0 in code page 437.
    decoder.feed(";5D\xc3", out);
    decoder.feed("\xa1", out);
    EXPECT_EQ(show(out), show({{0, 115}, {0xA0, 0}}));
    EXPECT_FALSE(decoder.has_partial());
}

TEST(key_decoder, local_entries_may_run_on_where_the_grammar_ends_a_sequence)
{
    // Without these entries "\x1bF" is already complete as Alt-F. The literals are split because a
    // hex escape takes in every hex digit after it, and F is one.
    const key_sequence local[] = {{"\x1b"
                                   "F1",
                                      named_key::f1, 0},
        {"\x1b"
         "F2",
            named_key::f2, 0}};
    // When the longer match fails, the held bytes are decoded again by the ordinary rules, so
    // "\x1bFx" gives Alt-F, 0x21, and then x. An escape before a local entry stays a key of its
    // own, {27, 0} and then F1, unlike "\x1b\x1bOP" in the table of encodings, which becomes
    // Alt-F1, 104.
    const struct {
        std::string bytes;
        keys expected;
    } cases[] = {
        {"\x1b"
         "F1\x1b"
         "F2",
            {{0, 59}, {0, 60}}},
        {"\x1b"
         "Fx",
            {{0, 0x21}, {'x', 0}}}, // Alt-F, then x
        {"\x1b"
         "F",
            {{0, 0x21}}},
        {"\x1b"
         "F\x03",
            {{0, 0x21}, ctrl_break_entry}},
        {"\x1b"
         "F\x1b"
         "F1",
            {{0, 0x21}, {0, 59}}},
        {"\x1b\x1b"
         "F1",
            {{27, 0}, {0, 59}}},
    };
    for (const auto& c : cases) {
        key_decoder decoder(local);
        keys out;
        decoder.feed(c.bytes, out);
        decoder.flush(out);
        // Leaves the leading escape byte out of the message. substr(1) throws on an empty string,
        // so each row needs at least one byte.
        EXPECT_EQ(show(out), show(c.expected)) << c.bytes.substr(1);
    }
}

// F1 to F6 as each terminal's terminfo entry sends them.
TEST(key_decoder, the_function_keys_of_terminfo_entries)
{
    // Several of these clash with the built-in rules and work only through the terminal's own
    // entries: scoansi sends "\x1b[M" for F1, which otherwise opens an X10 mouse report, wyse50
    // begins with the byte of Ctrl-A, and qnx uses \xff, which is never valid in UTF-8.
    const struct {
        const char* term;
        std::string f1_to_f6;
    } cases[] = {
        {"interix",
            "\x1b"
            "F1\x1b"
            "F2\x1b"
            "F3\x1b"
            "F4\x1b"
            "F5\x1b"
            "F6"},
        {"vt100", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1bOt\x1bOu"},
        {"vt420", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[17~\x1b[18~"},
        {"scoansi", "\x1b[M\x1b[N\x1b[O\x1b[P\x1b[Q\x1b[R"},
        {"sun", "\x1b[224z\x1b[225z\x1b[226z\x1b[227z\x1b[228z\x1b[229z"},
        {"linux", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E\x1b[17~"},
        {"xterm-256color", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~"},
        {"wyse50",
            "\x01@\r\x01"
            "A\r\x01"
            "B\r\x01"
            "C\r\x01"
            "D\r\x01"
            "E\r"},
        {"qnx", "\xff\x81\xff\x82\xff\x83\xff\x84\xff\x85\xff\x86"},
    };
    for (const auto& c : cases) {
        const terminal_caps caps = read_terminfo(c.term, -1);
        key_decoder decoder(caps.keys);
        keys out;
        decoder.feed(c.f1_to_f6, out);
        decoder.flush(out);
        EXPECT_EQ(show(out), show({{0, 59}, {0, 60}, {0, 61}, {0, 62}, {0, 63}, {0, 64}})) << c.term;
    }
}

// A terminal's keys that begin with a plain byte: the byte alone, or followed by what makes no key,
// is itself; a key that begins a longer one waits for the rest.
TEST(key_decoder, local_keys_of_any_first_byte)
{
    const key_sequence local[] = {{"\x01@\r", named_key::f1, 0},
        {"\x01"
         "A\r",
            named_key::f2, 0},
        {"\x1b[2~", named_key::insert, 0}, {"\x1b[2~x", named_key::f3, 0}, {"\x08", named_key::left, 0}};
    // A failed match gives its bytes back one at a time, and a new match may start at any of them:
    // in "\x01\x01A\r" the first byte becomes {1, 0} and the other three F2. The byte \x08 keeps
    // its plain meaning, {8, 0}, although the list names it as left.
    const struct {
        std::string bytes;
        keys expected;
    } cases[] = {
        {"\x01@\r", {{0, 59}}},
        {"\x01", {{1, 0}}},
        {"\x01@", {{1, 0}, {'@', 0}}},
        {"\x01@x", {{1, 0}, {'@', 0}, {'x', 0}}},
        {"\x01\x01"
         "A\r",
            {{1, 0}, {0, 60}}},
        {"\x01\x03", {{1, 0}, ctrl_break_entry}},
        {"\x08", {{8, 0}}},
        {"\x1b[2~", {{0, 82}}},
        {"\x1b[2~x", {{0, 61}}},
        {"\x1b[2~y", {{0, 82}, {'y', 0}}},
    };
    for (const auto& c : cases) {
        key_decoder decoder(local);
        keys out;
        decoder.feed(c.bytes, out);
        decoder.flush(out);
        EXPECT_EQ(show(out), show(c.expected)) << c.bytes;
    }
    key_decoder waiting(local);
    keys out;
    // Insert is complete here, but the entry for F3 is one byte longer, so feed alone reports
    // nothing. In the table above, flush settles the same bytes as {0, 82}.
    waiting.feed("\x1b[2~", out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(waiting.has_partial()) << "a key that begins a longer one is decided later";
}

TEST(key_decoder, any_split_into_reads_gives_the_same_keys)
{
    const std::string bytes = "a\x1b[1;5D\xc3\xa1\x1b\x1b[A\x1bOP\x1b[[B\x1b\x1b\x1b"
                              "b\x1b[99;9~\x03\x1b"
                              "F1z";
    const key_sequence local[] = {{"\x1b"
                                   "F1",
        named_key::f1, 0}};
    key_decoder whole(local);
    keys expected;
    whole.feed(bytes, expected);
    whole.flush(expected);
    // The unsplit result is checked against written-out keys first, since the splits below are
    // compared only with it. The unknown "\x1b[99;9~" adds no entry.
    EXPECT_EQ(show(expected),
        show({{'a', 0}, {0, 115}, {0xA0, 0}, {0, 152}, {0, 59}, {0, 60}, {27, 0}, {27, 0}, {0, 0x30}, ctrl_break_entry,
            {0, 59}, {'z', 0}}));
    // Cuts the 36 bytes into three reads, with the first cut at every position and the second
    // moving on from it in steps of 3, so for cut 1 it runs 1, 4, up to 34. Where both are equal
    // the middle read is empty, and that must change nothing.
    for (size_t cut = 1; cut < bytes.size(); ++cut)
        for (size_t second = cut; second < bytes.size(); second += 3) {
            key_decoder split(local);
            keys out;
            split.feed(bytes.substr(0, cut), out);
            split.feed(bytes.substr(cut, second - cut), out);
            split.feed(bytes.substr(second), out);
            split.flush(out);
            ASSERT_EQ(show(out), show(expected)) << cut << " " << second;
        }
}

TEST(key_decoder, the_local_terminal_entries_come_first)
{
    // The first sequence is unknown to the built-in rules, and the second is F1 there but F10
    // here, so 68 shows that the local entry wins. "\x1b[12~" is not listed and still falls back
    // to the built-in F2, 60.
    const key_sequence local[] = {{"\x1b[99~", named_key::f5, 0}, {"\x1b[11~", named_key::f10, 0}};
    key_decoder decoder(local);
    keys out;
    decoder.feed("\x1b[99~\x1b[11~\x1b[12~", out);
    EXPECT_EQ(show(out), show({{0, 63}, {0, 68}, {0, 60}}));
}

} // namespace
