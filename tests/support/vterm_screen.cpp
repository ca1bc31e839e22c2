/*
 * Wraps libvterm so that tests can feed it a program's output and read back cells, colours, cursor
 * and modes. Bytes go through feed, which hands libvterm UTF-8: either converted from another
 * character set or held back until a character is complete. libvterm then updates its own screen,
 * which cell and the cursor methods query on demand. Cursor visibility and the alternate screen
 * instead arrive by callback during parsing and are remembered here.
 */
#include "tests/support/vterm_screen.h"

#include <iconv.h>
#include <stdexcept>
#include <vterm.h>

namespace {

cell_color read_color(VTermScreen* screen, VTermColor colour, bool foreground)
{
    cell_color result{};
    // The flags and index must be read before the conversion below, which overwrites this copy of
    // the colour with plain RGB.
    result.is_default = foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour);
    result.is_indexed = VTERM_COLOR_IS_INDEXED(&colour);
    if (result.is_indexed)
        result.index = colour.indexed.idx;
    vterm_screen_convert_color_to_rgb(screen, &colour);
    result.red = colour.rgb.red;
    result.green = colour.rgb.green;
    result.blue = colour.rgb.blue;
    return result;
}

int property_set(VTermProp property, VTermValue* value, void* user)
{
    // user is the vterm_screen registered in the constructor. mode_changed uses the value for two
    // properties, both boolean, and ignores the rest.
    static_cast<vterm_screen*>(user)->mode_changed(property, value->boolean);
    return 1;
}

VTermScreenCallbacks make_callbacks()
{
    VTermScreenCallbacks c{};
    c.settermprop = property_set;
    return c;
}

// libvterm keeps the pointer to this table, so it has to outlive each screen.
const VTermScreenCallbacks callbacks = make_callbacks();

} // namespace

void vterm_screen::mode_changed(int property, bool on)
{
    if (property == VTERM_PROP_CURSORVISIBLE)
        cursor_visible_ = on;
    else if (property == VTERM_PROP_ALTSCREEN)
        alternate_screen_ = on;
}

vterm_screen::vterm_screen(int rows, int columns, std::string charset)
    : vt_(vterm_new(rows, columns))
    , screen_(vterm_obtain_screen(vt_))
    , rows_(rows)
    , columns_(columns)
{
    vterm_set_utf8(vt_, 1);
    // Without this, libvterm would keep no separate buffer for programs that switch to the
    // alternate screen.
    vterm_screen_enable_altscreen(screen_, 1);
    // Registered before the reset, so the modes that the reset reports already reach mode_changed.
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
    if (!charset.empty()) {
        iconv_t cd = iconv_open("UTF-8", charset.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("no conversion from " + charset);
        from_charset_ = cd;
    }
}

vterm_screen::~vterm_screen()
{
    if (from_charset_)
        iconv_close(static_cast<iconv_t>(from_charset_));
    vterm_free(vt_);
}

// libvterm turns a UTF-8 character split across two writes into U+FFFD, so a cut-off tail waits for the rest.
void vterm_screen::feed(std::string_view bytes)
{
    if (from_charset_) {
        // A single-byte character set: every byte converts on its own.
        std::string utf8(bytes.size() * 4, '\0');
        char* in = const_cast<char*>(bytes.data());
        size_t in_left = bytes.size();
        char* out = utf8.data();
        size_t out_left = utf8.size();
        // iconv stops at a byte it cannot convert, with the pointers just at it; stepping over it
        // lets the rest follow.
        while (
            in_left > 0 && iconv(static_cast<iconv_t>(from_charset_), &in, &in_left, &out, &out_left) == size_t(-1)) {
            ++in; // a byte the charset does not have shows as nothing
            --in_left;
        }
        utf8.resize(utf8.size() - out_left);
        vterm_input_write(vt_, utf8.data(), utf8.size());
        return;
    }
    held_.append(bytes);
    size_t complete = held_.size();
    // Walks back over continuation bytes to the last lead byte; a cut-off character has at most
    // three bytes. After E2 94, the lead E2 is found at back 2 and needs 3 bytes, so both wait.
    // After C3 A9, length 2 is not above back 2, and all of it goes out.
    for (size_t back = 1; back <= 3 && back <= held_.size(); ++back) {
        auto b = static_cast<unsigned char>(held_[held_.size() - back]);
        if ((b & 0xC0) == 0x80)
            continue;
        size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (length > back)
            complete = held_.size() - back;
        break;
    }
    vterm_input_write(vt_, held_.data(), complete);
    held_.erase(0, complete);
}

void vterm_screen::resize(int rows, int columns)
{
    vterm_set_size(vt_, rows, columns);
    rows_ = rows;
    columns_ = columns;
}

screen_cell vterm_screen::cell(int row, int column) const
{
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &raw);
    screen_cell result{};
    // Takes the cell's first code point; combining marks after it are left out.
    result.glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
    result.foreground = read_color(screen_, raw.fg, true);
    result.background = read_color(screen_, raw.bg, false);
    result.blink = raw.attrs.blink;
    result.bold = raw.attrs.bold;
    // libvterm stores an underline style here; each style counts as underlined.
    result.underline = raw.attrs.underline != 0;
    result.reverse = raw.attrs.reverse;
    return result;
}

int vterm_screen::cursor_row() const
{
    VTermPos pos;
    // The cursor position belongs to libvterm's state layer, not to its screen layer.
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row;
}

int vterm_screen::cursor_column() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col;
}
