// libFuzzer entry for the key decoder: invariants that must hold for any byte stream.
#include "platform/console/key_decoder.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// The extended codes a PC keyboard buffer can hold with character code 0, from the BIOS's key table.
constexpr uint8_t pc_extended_codes[] = {
    1, 3, 15, // Alt-Esc, Ctrl-@, Shift-Tab
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, // Alt-Q to Alt-P
    30, 31, 32, 33, 34, 35, 36, 37, 38, // Alt-A to Alt-L
    44, 45, 46, 47, 48, 49, 50, // Alt-Z to Alt-M
    59, 60, 61, 62, 63, 64, 65, 66, 67, 68, // F1 to F10
    71, 72, 73, 75, 77, 79, 80, 81, 82, 83, // the grey keys
    84, 85, 86, 87, 88, 89, 90, 91, 92, 93, // Shift-F1 to Shift-F10
    94, 95, 96, 97, 98, 99, 100, 101, 102, 103, // Ctrl-F1 to Ctrl-F10
    104, 105, 106, 107, 108, 109, 110, 111, 112, 113, // Alt-F1 to Alt-F10
    115, 116, 117, 118, 119, // Ctrl-Left, -Right, -End, -PgDn, -Home
    120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, // Alt-1 to Alt-=
    132, 133, 134, 135, 136, 137, 138, 139, 140, // Ctrl-PgUp, F11 and F12 with their shifts
    141, 145, 146, 147, 148, // Ctrl-Up, -Down, -Ins, -Del, -Tab
    151, 152, 153, 155, 157, 159, 160, 161, 162, 163, 165, // Alt with the grey keys and Tab
};

bool valid_entry(key_entry e)
{
    if (e == ctrl_break_entry)
        return true;
    if (e.char_code != 0)
        return e.scan_code == 0;
    return std::find(std::begin(pc_extended_codes), std::end(pc_extended_codes), e.scan_code)
        != std::end(pc_extended_codes);
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "key decoder invariant broken: %s\n", what);
    std::abort();
}

// Entries of terminals whose keys run past the grammar's end of a sequence, or reuse built-in ones.
const key_sequence local_keys[] = {
    {"\x1b"
     "F1",
        named_key::f1, 0},
    {"\x1b"
     "F2",
        named_key::f2, 0},
    {"\x1b"
     "F10",
        named_key::f10, 0},
    {"\x1b[M", named_key::f1, 0},
    {"\x1b[224z", named_key::f1, 0},
    {"\x1b[11~", named_key::f10, 0},
    {"\x01@\r", named_key::f1, 0},
    {"\x01@", named_key::f2, 0},
    {"\xff\x81", named_key::f3, 0},
};

std::vector<key_entry> decode(std::string_view bytes, bool with_local, size_t read_size)
{
    key_decoder decoder = with_local ? key_decoder(local_keys) : key_decoder();
    std::vector<key_entry> out;
    for (size_t at = 0; at < bytes.size(); at += read_size)
        decoder.feed(bytes.substr(at, read_size), out);
    decoder.flush(out);
    if (decoder.has_partial())
        fail("something is pending after a flush");
    return out;
}

// A reply string or a mouse report built from the data: any of them after the bytes gives no key.
std::vector<std::string> no_keys_from(std::string_view bytes)
{
    const auto at = [&](size_t i) { return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : uint8_t{0}; };
    std::string body;
    for (char c : bytes)
        if (c != '\x1b' && c != '\x07' && c != '\x18' && c != '\x1a' && c != '\x03'
            && body.size() + 1 < key_decoder::max_string)
            body += c;
    const std::string introducer(1, "PX]^_"[at(0) % 5]);
    const std::string numbers
        = std::to_string(at(1)) + ";" + std::to_string(at(2) * 7) + ";" + std::to_string(at(3) * 11);
    return {
        "\x1b" + introducer + body + (at(1) % 2 ? "\x07" : "\x1b\\"),
        "\x1b[M" + std::string(1, static_cast<char>(0x20 + at(1) % 0x60)) + static_cast<char>(0x20 + at(2) % 0x60)
            + static_cast<char>(0x20 + at(3) % 0x60),
        "\x1b[<" + numbers + (at(4) % 2 ? "M" : "m"),
        "\x1b[" + numbers + "M",
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto breaks_typed = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\x03'));
    for (bool with_local : {false, true}) {
        const std::vector<key_entry> whole = decode(bytes, with_local, std::max<size_t>(size, 1));
        for (key_entry e : whole)
            if (!valid_entry(e))
                fail("an entry no PC keyboard makes");
        if (static_cast<size_t>(std::count(whole.begin(), whole.end(), ctrl_break_entry)) != breaks_typed)
            fail("not one break for each Ctrl-C");
        // A read size from the data itself, and one byte a read.
        const size_t chunk = size > 0 ? 1 + data[0] % 7 : 1;
        if (decode(bytes, with_local, chunk) != whole || decode(bytes, with_local, 1) != whole)
            fail("the keys depend on how the bytes were split into reads");
    }
    // Replies and mouse reports: nothing, also after whatever came before them.
    for (const std::string& reply : no_keys_from(bytes)) {
        key_decoder decoder;
        std::vector<key_entry> out;
        decoder.feed(bytes, out);
        decoder.flush(out);
        const size_t before = out.size();
        decoder.feed(reply, out);
        if (out.size() != before || decoder.has_partial())
            fail("a reply or a mouse report gave a key");
    }
    return 0;
}
