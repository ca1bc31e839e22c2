// libFuzzer target for the window console's outside input: the text of SDL's text events with the
// modifiers held (first byte), and the window geometry a parent program hands over.

#include "platform/console/window/window_geometry.h"
#include "platform/console/window/window_keys.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool invariant)
{
    if (!invariant)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const uint16_t modifiers = data[0] & 1 ? KMOD_LCTRL : data[0] & 2 ? KMOD_LALT : data[0] & 4 ? KMOD_RALT : 0;

    // Typed text: at most one entry per byte, each a character code with no scan code; no control codes;
    // nothing at all while Ctrl or the left Alt is held.
    const auto entries = entries_of_text(text, modifiers);
    check(entries.size() <= text.size());
    if (modifiers == KMOD_LCTRL || modifiers == KMOD_LALT)
        check(entries.empty());
    for (const key_entry& entry : entries) {
        check(entry.scan_code == 0);
        check(entry.char_code >= 0x20 && entry.char_code != 0x7F);
        if (entry.char_code < 0x80)
            check(text.find(static_cast<char>(entry.char_code)) != std::string_view::npos);
    }

    // Geometry: what is accepted is large enough and reads back the same once written.
    if (const auto geometry = parse_window_geometry(text)) {
        check(geometry->width >= 64 && geometry->height >= 48);
        check(parse_window_geometry(format_window_geometry(*geometry)) == geometry);
    }
    return 0;
}
