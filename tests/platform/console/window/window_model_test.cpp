// The window console's picture, scaling and keys, checked against pictures worked out on their own.

#include "platform/console/window/pc_tables.h"
#include "platform/console/window/text_mode_frame.h"
#include "platform/console/window/window_keys.h"
#include "platform/display/picture_scaler.h"
#include "tests/platform/console/window/reference_images.h"
#include "tests/platform/console/window/reference_picture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The frame stores one colour index per pixel. Turning them into RGB here means that
// text_color_rgb is checked against the reference colours as well.
rgb_image frame_picture(const text_mode_frame& frame)
{
    rgb_image picture(frame_width, frame_height);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = text_color_rgb(frame.pixels()[i]);
    return picture;
}

// Characters and attributes take any value from 0 to 255, blink bit included, while the cursor
// stays on the screen: columns 1 to 80 and rows 1 to 25.
text_screen random_screen(std::mt19937& random)
{
    text_screen screen{};
    for (text_cell& cell : screen.cells)
        cell = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
    screen.cursor_x = static_cast<uint8_t>(1 + random() % 80);
    screen.cursor_y = static_cast<uint8_t>(1 + random() % 25);
    return screen;
}

// Ten screens of random cells, every blink phase, each drawn over the one before: only changed cells are
// redrawn, so a stale cell shows up as a difference.
TEST(text_mode_frame, draws_every_cell_as_the_vga_does)
{
    // A fixed seed with mt19937, whose sequence the C++ standard lays down, gives the same screens
    // on each run, so a failing round can be repeated.
    std::mt19937 random(8);
    // Lives through all rounds on purpose: each update has to start from what the previous one
    // left.
    text_mode_frame frame;
    for (int round = 0; round < 10; ++round) {
        text_screen screen = random_screen(random);
        for (const blink_phase phase : {blink_phase{true, true}, {false, true}, {true, false}, {false, false}}) {
            // The phase says whether text is visible, the reference whether it is hidden, hence
            // the negation of text_on in the comparison.
            frame.update(screen, phase);
            ASSERT_EQ(frame_picture(frame), vga_text_picture(screen, phase.cursor_on, !phase.text_on))
                << "round " << round << ", cursor " << phase.cursor_on << ", text " << phase.text_on;
        }
        // Two cells changed, row 1 column 1 and row 2 column 3 (from 0): the rectangle reported is theirs.
        for (int i : {81, 163})
            screen.cells[static_cast<size_t>(i)].character ^= 0x55;
        // Columns 1 to 3 and rows 1 to 2 make x = 9, y = 16, width 3 * 9 = 27 and height 2 * 16 =
        // 32. The phase is the one the loop above ended with; another phase could add the cursor
        // or blinking cells to the rectangle.
        EXPECT_EQ(frame.update(screen, {false, false}), (display::rect{9, 16, 27, 32}));
        EXPECT_TRUE(frame.update(screen, {false, false}).empty()) << "nothing changed";
    }
}

TEST(text_mode_frame, ninth_column_repeats_the_eighth_only_for_line_drawing_characters)
{
    text_screen screen{};
    screen.cells.fill({' ', 0x07});
    // The cursor is parked in the last cell, far from the five cells under test.
    screen.cursor_x = 80;
    screen.cursor_y = 25;
    screen.at(1, 1) = {0xC4, 0x0F}; // ─ : its line reaches the cell's right edge
    screen.at(2, 1) = {0xDB, 0x0F}; // █
    screen.at(3, 1) = {0xB0, 0x0F}; // ░, outside 0xC0-0xDF
    screen.at(4, 1) = {0xBF, 0x0F}; // ┐, just below the range
    screen.at(5, 1) = {0xE0, 0x0F}; // α, just above it
    text_mode_frame frame;
    frame.update(screen, {false, true});
    const auto pixel = [&](int x, int y) { return frame.pixels()[static_cast<size_t>(y * frame_width + x)]; };
    for (int cell = 0; cell < 5; ++cell) {
        // Cells 0 and 1 hold 0xC4 and 0xDB, inside the range; the other three lie outside it.
        // Their attribute 0x0F has background 0, so 0 is the colour their ninth column must show.
        const bool repeats = cell < 2;
        for (int line = 0; line < 16; ++line) {
            const uint8_t eighth = pixel(cell * 9 + 7, line);
            ASSERT_EQ(pixel(cell * 9 + 8, line), repeats ? eighth : 0) << "cell " << cell << " line " << line;
        }
    }
    // The loop above would also pass if both columns were blank; this makes sure there is ink,
    // colour 15, in the ninth column.
    EXPECT_EQ(pixel(8, 7), 15) << "the ─ on line 7 joins its neighbour";
}

// The 16 text colours, as the scaler takes them: one 32-bit pixel per index.
std::array<uint32_t, 256> text_colors()
{
    // The scaler's table has room for 256 indices; those from 16 on stay 0 and do not occur in the
    // sources used here.
    std::array<uint32_t, 256> colors{};
    for (int c = 0; c < 16; ++c)
        colors[static_cast<size_t>(c)] = text_color_rgb(c);
    return colors;
}

TEST(area_scaling, matches_exact_area_averaging_at_every_size)
{
    std::mt19937 random(3);
    std::vector<uint8_t> source(static_cast<size_t>(frame_width) * frame_height);
    for (uint8_t& p : source)
        p = static_cast<uint8_t>(random() % 16);
    rgb_image source_picture(frame_width, frame_height);
    for (size_t i = 0; i < source.size(); ++i)
        source_picture.pixels[i] = text_color_rgb(source[i]);
    const std::array<uint32_t, 256> colors = text_colors();
    // Covers the unscaled size, enlargements and reductions. 720 x 540 leaves the width alone and
    // stretches the height by 1.35; 257 x 193 divides evenly in neither direction.
    const struct {
        int width, height;
    } sizes[] = {{720, 400}, {720, 540}, {1440, 1080}, {800, 600}, {1000, 750}, {360, 270}, {257, 193}};
    for (const auto& size : sizes) {
        // Each direction has its own axis, since width and height are scaled by different factors.
        const display::scale_axis across(display::scale_mode::area, frame_width, size.width);
        const display::scale_axis down(display::scale_mode::area, frame_height, size.height);
        rgb_image scaled(size.width, size.height);
        // The four numbers after the axes bound the output area to draw, with right and bottom
        // exclusive; the last argument is the length of an output row in pixels.
        display::scale_rect({source.data(), frame_width, colors.data()}, across, down, 0, 0, size.width, size.height,
            scaled.pixels.data(), size.width);
        // Equality without tolerance: the scaler has to round exactly as the reference does, to
        // the nearest value with halves going up.
        ASSERT_EQ(scaled, area_scaled(source_picture, size.width, size.height)) << size.width << " x " << size.height;
    }
}

// The targets of a changed source rectangle hold every output pixel it feeds: drawing only those after
// a change gives the same picture as drawing everything.
TEST(area_scaling, the_targets_of_a_change_cover_every_pixel_it_reaches)
{
    for (const auto& [width, height] : {std::pair{720, 540}, {1000, 750}, {301, 223}}) {
        const display::scale_axis across(display::scale_mode::area, frame_width, width);
        const display::scale_axis down(display::scale_mode::area, frame_height, height);
        // Filled with colour 1 throughout, so that the patch of colour 14 set below stands out
        // against it.
        std::vector<uint8_t> source(static_cast<size_t>(frame_width) * frame_height, 1);
        const std::array<uint32_t, 256> colors = text_colors();
        const display::indexed_source picture{source.data(), frame_width, colors.data()};
        std::vector<uint32_t> partial(size_t(width) * height), whole(size_t(width) * height);
        // Draws the complete picture before the change; later only the reported targets are drawn
        // over it, so an output pixel left out keeps its old colour and differs from the full
        // drawing.
        display::scale_rect(picture, across, down, 0, 0, width, height, partial.data(), width);
        // Exactly one text cell, column 37 of row 11 counted from 0, with its top left corner at x
        // = 333, y = 176.
        const display::rect change{9 * 37, 16 * 11, 9, 16};
        for (int y = change.y; y < change.bottom(); ++y)
            for (int x = change.x; x < change.right(); ++x)
                source[static_cast<size_t>(y * frame_width + x)] = 14;
        // targets_of takes and returns inclusive bounds, whereas scale_rect wants exclusive ends,
        // hence the - 1 here and the + 1 below. At a width of 1000, source columns 333 to 341
        // reach output columns 462 to 474, and 462 is only half covered: bounds rounded inwards
        // would lose it.
        const auto [left, right] = across.targets_of(change.x, change.right() - 1);
        const auto [top, bottom] = down.targets_of(change.y, change.bottom() - 1);
        display::scale_rect(picture, across, down, left, top, right + 1, bottom + 1, partial.data(), width);
        display::scale_rect(picture, across, down, 0, 0, width, height, whole.data(), width);
        EXPECT_EQ(partial, whole) << width << " x " << height;
    }
}

TEST(window_keys, give_the_pc_keyboard_entries)
{
    constexpr uint16_t none = KMOD_NONE, shift = KMOD_LSHIFT, ctrl = KMOD_LCTRL, alt = KMOD_LALT;
    // An entry is a character and a scan code, with character 0 for keys that have none. F1 to F10
    // count up from 59, so F6 is 64; with Shift, Ctrl or Alt the run starts at 84, 94 or 104. F11
    // and F12 lie outside these runs, at 133 and 134 when pressed alone.
    const struct {
        const char* name;
        SDL_Keycode key;
        SDL_Scancode scancode;
        uint16_t modifiers;
        std::optional<key_entry> entry;
    } cases[] = {
        {"F1", SDLK_F1, SDL_SCANCODE_F1, none, key_entry{0, 59}},
        {"F6", SDLK_F6, SDL_SCANCODE_F6, none, key_entry{0, 64}},
        {"F10", SDLK_F10, SDL_SCANCODE_F10, none, key_entry{0, 68}},
        {"F11", SDLK_F11, SDL_SCANCODE_F11, none, key_entry{0, 133}},
        {"F12", SDLK_F12, SDL_SCANCODE_F12, none, key_entry{0, 134}},
        {"Shift-F1", SDLK_F1, SDL_SCANCODE_F1, shift, key_entry{0, 84}},
        {"Ctrl-F1", SDLK_F1, SDL_SCANCODE_F1, ctrl, key_entry{0, 94}},
        {"Alt-F1", SDLK_F1, SDL_SCANCODE_F1, alt, key_entry{0, 104}},
        {"Alt-F12", SDLK_F12, SDL_SCANCODE_F12, alt, key_entry{0, 140}},
        {"Shift-F12", SDLK_F12, SDL_SCANCODE_F12, shift, key_entry{0, 136}},
        {"Up", SDLK_UP, SDL_SCANCODE_UP, none, key_entry{0, 72}},
        {"Shift-Up", SDLK_UP, SDL_SCANCODE_UP, shift, key_entry{0, 72}},
        {"Ctrl-Left", SDLK_LEFT, SDL_SCANCODE_LEFT, ctrl, key_entry{0, 115}},
        {"Alt-Down", SDLK_DOWN, SDL_SCANCODE_DOWN, alt, key_entry{0, 160}},
        {"PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, none, key_entry{0, 81}},
        {"keypad 8 without Num Lock", SDLK_KP_8, SDL_SCANCODE_KP_8, none, key_entry{0, 72}},
        {"keypad 8 with Num Lock", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM, std::nullopt},
        {"Alt-A", SDLK_a, SDL_SCANCODE_A, alt, key_entry{0, 0x1E}},
        {"Alt-Z", SDLK_z, SDL_SCANCODE_Z, alt, key_entry{0, 0x2C}},
        {"Alt-1", SDLK_1, SDL_SCANCODE_1, alt, key_entry{0, 120}},
        {"Alt-0", SDLK_0, SDL_SCANCODE_0, alt, key_entry{0, 129}},
        {"Ctrl-A", SDLK_a, SDL_SCANCODE_A, ctrl, key_entry{1, 0x1E}},
        {"Ctrl-C", SDLK_c, SDL_SCANCODE_C, ctrl, ctrl_break_entry},
        {"Ctrl-Break", SDLK_PAUSE, SDL_SCANCODE_PAUSE, ctrl, ctrl_break_entry},
        {"Pause alone", SDLK_PAUSE, SDL_SCANCODE_PAUSE, none, std::nullopt},
        {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, none, key_entry{13, 0x1C}},
        {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, none, key_entry{27, 0x01}},
        {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, none, key_entry{8, 0x0E}},
        {"Shift-Tab", SDLK_TAB, SDL_SCANCODE_TAB, shift, key_entry{0, 15}},
        {"a: its text brings it", SDLK_a, SDL_SCANCODE_A, none, std::nullopt},
        {"Shift-a: its text brings it", SDLK_a, SDL_SCANCODE_A, shift, std::nullopt},
        {"the right Alt is AltGr", SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, std::nullopt},
    };
    // An empty optional equals only another empty one, so those cases check that the key yields
    // nothing. A printable key that gave an entry here would put its character in twice, once as a
    // key and once as text.
    for (const auto& c : cases)
        EXPECT_EQ(entry_of_key(c.key, c.scancode, c.modifiers), c.entry) << c.name;
}

TEST(window_keys, typed_text_becomes_cp437_entries)
{
    // Text arrives as UTF-8 and each character becomes an entry with scan code 0, as no single key
    // can be told from it.
    EXPECT_EQ(entries_of_text(";", KMOD_NONE), (std::vector<key_entry>{{';', 0}}));
    EXPECT_EQ(entries_of_text("\xC3\xA9\xC3\xBB", KMOD_NONE), (std::vector<key_entry>{{0x82, 0}, {0x96, 0}}))
        << "é and û";
    EXPECT_TRUE(entries_of_text("\xE2\x82\xAC", KMOD_NONE).empty()) << "the euro sign is not in CP437";
    // The bytes C1 80 would decode to 0x40, the @ sign, if overlong forms were let through. The
    // letter after \x80 must not be a hexadecimal digit, or the compiler would take it as part of
    // the escape.
    EXPECT_EQ(entries_of_text("\xC1\x80x\xC3", KMOD_NONE), (std::vector<key_entry>{{'x', 0}}))
        << "an overlong @ and a cut-off sequence are no characters";
    EXPECT_TRUE(entries_of_text("a", KMOD_LALT).empty()) << "Alt-A came as its key";
    EXPECT_TRUE(entries_of_text("a", KMOD_LCTRL).empty()) << "Ctrl-A came as its key";
    // Only the left Alt suppresses text here: the right one is AltGr, which layouts use to type
    // characters, and its key event gave no entry in the table above.
    EXPECT_EQ(entries_of_text("@", KMOD_RALT), (std::vector<key_entry>{{'@', 0}})) << "AltGr-Q on a German layout";
}

// The checked-in pictures are the console model's start-up screen: a change to the screen shows here
// first. Run make_reference_images on the reference folder after a deliberate change.
TEST(reference_images, are_those_of_the_current_model)
{
    // The model's picture is made anew on each run and compared pixel for pixel with the file. A
    // missing or unreadable file makes read_png throw, which GoogleTest reports as a failure.
    for (const reference_image& image : startup_references()) {
        const rgb_image checked_in = read_png(std::string(REFERENCE_DIR) + "/" + image.file);
        EXPECT_EQ(checked_in, image.picture) << image.file;
    }
}

} // namespace
