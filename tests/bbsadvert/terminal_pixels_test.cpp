// The picture as terminal graphics without a terminal: the answers read, the choice made from them,
// and what is sent, read back by libsixel's decoder and by a reference terminal.

#include <gtest/gtest.h>

#include <sixel.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>

#include "bbsadvert/host/graphics_stream.h"
#include "bbsadvert/host/terminal_answers.h"
#include "bbsadvert/host/terminal_graphics.h"
#include "bbsadvert/model/line_animation.h"
#include "bbsadvert/model/paced_drawing.h"
#include "bbsadvert/model/picture.h"
#include "bbsadvert/model/vga_adapter.h"
#include "tests/bbsadvert/fake_video_host.h"
#include "tests/bbsadvert/pixel_terminal.h"

namespace bbs {
namespace {

// Takes the input as one string but feeds it byte by byte, so a test covers sequences that arrive
// in pieces. The reader comes back by value and still holds the answers, the typed bytes and the
// count of answer bytes.
terminal_answer_reader read_all(std::string_view bytes)
{
    terminal_answer_reader reader;
    for (const char c : bytes)
        reader.feed(c);
    // While input may still come, an unfinished sequence could yet become an answer. The end of
    // input settles it, and the broken-off example below expects its bytes back as typed.
    reader.finish();
    return reader;
}

TEST(terminal_answers, answers_are_told_from_keys_typed_among_them)
{
    struct example {
        std::string bytes;
        std::string typed;
    };
    // Some literals are split after a hex escape because C++ would take a following a or c as one
    // more hex digit: "\x1b" directly followed by an a would no longer be an Esc.
    const example examples[] = {
        // xterm -ti vt340
        {"\x1b[?63;1;2;4;6;9;15;16;22;28c", ""},
        // keys before, between and after; an arrow key is no answer
        {"k\x1b[?2;0;480;325Sx\x1b[A\x1b[?63;4c!", "kx\x1b[A!"},
        // a lone Esc, Alt+a, and an answer broken off
        {"\x1b\x1b"
         "a\x1b[?1;0;10",
            "\x1b\x1b"
            "a\x1b[?1;0;10"},
        // another program's graphics answer, kitty's own
        {"\x1b_Gi=5;OK\x1b\\\x1b_Gi=31;OK\x1b\\", "\x1b_Gi=5;OK\x1b\\"},
        // a control character inside a sequence ends it as typed
        {"\x1b[?6\x03"
         "c",
            "\x1b[?6\x03"
            "c"},
    };
    for (const example& e : examples) {
        const terminal_answer_reader reader = read_all(e.bytes);
        EXPECT_EQ(reader.typed(), e.typed) << e.bytes;
        // No byte may be lost or counted twice. In the second example 29 bytes come in: 15 of the
        // geometry answer and 8 of the device attributes are answer bytes, and the 6 others are
        // typed.
        EXPECT_EQ(reader.typed().size() + reader.answer_bytes(), e.bytes.size()) << e.bytes;
    }
}

TEST(terminal_answers, each_answer_gives_its_value)
{
    const terminal_answer_reader xterm = read_all("\x1b[?2;0;480;325S\x1b[?1;0;1024S\x1b[?63;1;2;4;6;9;15;16;22;28c");
    const terminal_answers& a = xterm.answers();
    EXPECT_TRUE(a.shows_sixel());
    EXPECT_EQ(a.sixel_geometry, (pixel_size{480, 325}));
    EXPECT_EQ(a.color_registers, 1024);
    EXPECT_EQ(a.device_attribute_answers, 1);

    const terminal_answer_reader kitty = read_all("\x1b_Gi=31;OK\x1b\\\x1b[4;396;639t\x1b[6;18;9t\x1b[?62;c");
    const terminal_answers& k = kitty.answers();
    // The attributes after 62 are empty, and sixel needs a 4 among them.
    EXPECT_FALSE(k.shows_sixel());
    EXPECT_EQ(k.kitty_graphics, true);
    // The two size reports of the window give height before width, as in 4;396;639, while
    // pixel_size holds width first. The sixel geometry answer above, 480;325, already comes with
    // the width first.
    EXPECT_EQ(k.text_area, (pixel_size{639, 396}));
    EXPECT_EQ(k.cell, (pixel_size{9, 18}));

    // The Linux console, a VT102: no sixel although a 4 could be read into "?6c" by a careless reader.
    EXPECT_FALSE(read_all("\x1b[?6c").answers().shows_sixel());
    // A reply with the id 31 that says something other than OK still counts as an answer, and it
    // means no kitty graphics.
    EXPECT_EQ(read_all("\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\").answers().kitty_graphics, false);
    // A failed geometry query is an answer without a value.
    const terminal_answer_reader failed = read_all("\x1b[?2;3;0S");
    // The second field is the status: 0 in the geometry answer read above, 3 here. The sequence
    // must still be taken out of the input, or the program would get it as keys.
    EXPECT_FALSE(failed.answers().sixel_geometry);
    EXPECT_TRUE(failed.typed().empty());
}

// Returns a copy, because the reader is a temporary that ends with the return statement and a
// reference into it would dangle.
terminal_answers answers_of(std::string_view bytes)
{
    return read_all(bytes).answers();
}

// At scale 1 the picture takes 320 x 240 pixels, and one text row must remain besides those it
// covers. Each example gives the terminal's answers, a protocol forced or not, and the window in
// cells and pixels.
TEST(choose_graphics, the_picture_gets_the_largest_whole_factor_that_fits_with_a_row_to_spare)
{
    struct example {
        const char* what;
        std::string answers;
        std::optional<pixel_protocol> forced;
        int rows, columns;
        // Zero by zero means that the system did not tell the window's size in pixels.
        pixel_size window;
        std::optional<pixel_protocol> protocol; // nullopt: the text path
        // The scale and the cell are compared only when a protocol is expected, so the text path
        // examples leave them at zero.
        int scale;
        pixel_size cell;
    };
    const std::string xterm_da = "\x1b[?63;1;2;4;6;9;15;16;22;28c";
    // Cells come from an answer or from dividing the window: 484 / 80 = 6 and 329 / 25 = 13, the
    // border lost in the division. The case too small by one row has 240 / 20 = 12 pixels a row,
    // so the picture fills all 20 rows and none is spare. With 1000 x 1000 pixels a factor of 3
    // would need 960 x 720 and fit, yet sixel is expected to stay at 2.
    const example examples[] = {
        {"xterm 80 x 25, border counted in the window size", "\x1b[?2;0;480;325S" + xterm_da, {}, 25, 80, {484, 329},
            pixel_protocol::sixel, 1, {6, 13}},
        {"xterm, larger than its largest sixel image", "\x1b[?2;0;1000;1000S" + xterm_da, {}, 100, 300, {1804, 1304},
            pixel_protocol::sixel, 2, {6, 13}},
        {"xterm, its largest sixel image smaller than the window", "\x1b[?2;0;800;480S" + xterm_da, {}, 100, 300,
            {1804, 1304}, pixel_protocol::sixel, 1, {6, 13}},
        {"a big sixel terminal telling only its window, at most twice", xterm_da, {}, 60, 200, {1600, 1200},
            pixel_protocol::sixel, 2, {8, 20}},
        {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[4;396;639t\x1b[6;18;9t\x1b[?62;c", {}, 22, 71, {639, 396},
            pixel_protocol::kitty, 1, {9, 18}},
        {"sixel preferred to kitty", "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;4c", {}, 50, 100, {1000, 1000},
            pixel_protocol::sixel, 2, {10, 20}},
        {"too small by one row", "\x1b[?2;0;320;240S" + xterm_da, {}, 20, 80, {480, 240}, {}, 0, {}},
        {"sixel without any size", xterm_da, {}, 25, 80, {0, 0}, {}, 0, {}},
        {"no graphics", "\x1b[?62;22c", {}, 25, 80, {640, 400}, {}, 0, {}},
        {"forced, sizes unknown", "", pixel_protocol::sixel, 25, 80, {0, 0}, pixel_protocol::sixel, 1, {0, 0}},
        {"forced kitty on a terminal telling its cells", "\x1b[6;16;8t", pixel_protocol::kitty, 50, 100, {0, 0},
            pixel_protocol::kitty, 2, {8, 16}},
    };
    for (const example& e : examples) {
        const auto choice = choose_graphics(answers_of(e.answers), e.forced, e.rows, e.columns, e.window);
        // A failed match ends the test here, because the lines below read both the choice and the
        // expected protocol, which may be used only if both are set.
        ASSERT_EQ(choice.has_value(), e.protocol.has_value()) << e.what;
        if (!choice)
            continue;
        EXPECT_EQ(choice->protocol, *e.protocol) << e.what;
        EXPECT_EQ(choice->layout.scale, e.scale) << e.what;
        EXPECT_EQ(choice->cell, e.cell) << e.what;
    }
}

// The advert's frames as they reach the host: the picture drawn at its pace, then animation frames.
void each_presentation(int animation_frames, const std::function<void(const vga_frame&, const palette_colors&)>& show)
{
    testing::fake_video_host host;
    // Set before anything is drawn, so show sees every presentation from the first step of the
    // picture on.
    host.on_present = show;
    vga_adapter vga(host);
    // The picture is drawn through the pacing wrapper, which presents the unfinished picture along
    // the way. The animation frames go straight to vga instead, each presented by the
    // wait_for_retrace() that follows it.
    paced_drawing watched(vga);
    show_picture(watched);
    // Kept across the whole loop, since each frame's lines are advanced from those of the frame
    // before.
    line_state lines;
    for (int i = 0; i < animation_frames; ++i) {
        advance_line_state(lines);
        draw_line_frame(vga, lines);
        vga.wait_for_retrace();
    }
}

// The nearest colour a sixel register can hold: each component in percent.
std::uint32_t sixel_percent(std::uint32_t rgb)
{
    const auto percent
        = [](std::uint32_t level) { return static_cast<std::uint32_t>(std::lround(level * 100.0 / 255)); };
    // The percentages stay packed one to a byte, the form in which the reference terminal reports
    // sixel pixels: 0xFF8000 becomes 100, 50 and 0, that is 0x643200.
    return percent(rgb >> 16 & 0xFF) << 16 | percent(rgb >> 8 & 0xFF) << 8 | percent(rgb & 0xFF);
}

// The frame pixel that screen pixel (x, y) shows at `scale`: 4:3, nearest neighbour.
std::uint32_t expected_at(const vga_frame& frame, const palette_colors& palette, int scale, int x, int y)
{
    // The 200 frame rows are stretched over 240 * scale screen rows, so at scale 1 each six screen
    // rows show five frame rows: y = 0 and y = 1 both give row 0, y = 6 gives row 5 and y = 239
    // gives 1195 / 6 = 199. At scale 2 the last row, 479, gives 2395 / 12 = 199 as well.
    const pc::rgb8 shown = pc::widened(palette[frame[pixel_offset(x / scale, y * 5 / (6 * scale))]]);
    return std::uint32_t{shown.r} << 16 | std::uint32_t{shown.g} << 8 | shown.b;
}

TEST(sixel_encoding, libsixel_decodes_the_finished_picture_to_the_frame_through_the_palette)
{
    for (const int scale : {1, 2}) {
        vga_frame finished{};
        palette_colors palette{};
        // Each call overwrites the copies, so what remains after the drawing is the last
        // presentation, the finished picture.
        each_presentation(0, [&](const vga_frame& frame, const palette_colors& colors) {
            finished = frame;
            palette = colors;
        });
        graphics_choice choice;
        choice.layout = {scale, {6, 13}};
        terminal_picture picture(choice.layout);
        // Nothing has been shown through this terminal_picture yet, so the first call must give
        // the whole picture as a single patch.
        const std::vector<screen_patch> patches = picture.changes(finished, palette);
        ASSERT_EQ(patches.size(), 1u);
        std::string bytes;
        sixel_encoder(256).encode(patches[0], "", bytes);
        ASSERT_EQ(bytes.rfind("\x1bP0;1;0q", 0), 0u) << "P2 = 1, so nothing outside the picture is painted";

        unsigned char* pixels = nullptr;
        unsigned char* colors = nullptr;
        int width = 0, height = 0, count = 0;
        ASSERT_TRUE(SIXEL_SUCCEEDED(sixel_decode_raw(reinterpret_cast<unsigned char*>(bytes.data()),
            static_cast<int>(bytes.size()), &pixels, &width, &height, &colors, &count, nullptr)));
        EXPECT_EQ(width, 320 * scale);
        EXPECT_EQ(height, 240 * scale);
        int wrong = 0;
        // A wrong size above does not stop the test, so the loops are held to the smaller of the
        // two sizes and stay inside the decoded buffer.
        for (int y = 0; y < std::min(height, 240 * scale); ++y) {
            for (int x = 0; x < std::min(width, 320 * scale); ++x) {
                const std::uint32_t want = expected_at(finished, palette, scale, x, y);
                // libsixel gives one palette index per pixel and three bytes, red, green and blue,
                // per palette entry.
                const unsigned char* got = colors + 3 * pixels[y * width + x];
                // Registers hold percentages: a component comes back within one level of 255.
                const int wanted[]
                    = {static_cast<int>(want >> 16), static_cast<int>(want >> 8 & 0xFF), static_cast<int>(want & 0xFF)};
                // Counts components, so one wrong pixel can add up to three.
                for (int c = 0; c < 3; ++c)
                    wrong += std::abs(got[c] - wanted[c]) > 1 ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << "scale " << scale;
        // With no allocator passed, libsixel takes both buffers from malloc and leaves them to the
        // caller to free.
        std::free(pixels);
        std::free(colors);
    }
}

TEST(sixel_encoding, patches_of_any_size_and_few_colours_land_where_they_are_placed)
{
    std::vector<std::uint32_t> colors;
    // As 37 is odd, i * 37 % 256 is different for each i below 256, so no two of these colours are
    // the same.
    for (std::uint32_t i = 0; i < 200; ++i)
        colors.push_back((i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (i * 13 % 256));
    // A fixed seed gives the same 500 patches in each run, so a failure can be repeated.
    std::minstd_rand random(14);
    for (int n = 0; n < 500; ++n) {
        screen_patch patch;
        patch.width = 1 + static_cast<int>(random() % 30);
        patch.height = 1 + static_cast<int>(random() % 30);
        patch.colors = colors;
        patch.pixels.assign(static_cast<std::size_t>(patch.width) * patch.height, screen_patch::unchanged);
        const std::uint32_t used = 1 + random() % 4;
        // About one pixel in three is painted and the others stay unchanged. The colour indices
        // are multiples of 17, at most 3 * 17 = 51, so the few used ones lie apart in a table of
        // 200 and the encoder cannot count on them being the first.
        for (std::uint16_t& pixel : patch.pixels)
            if (random() % 3 == 0)
                pixel = static_cast<std::uint16_t>(random() % used * 17);
        std::string bytes;
        sixel_encoder(256).encode(patch, "\x1b[2;3H", bytes);
        // A new screen of 60 x 78 pixels for each patch. The largest patch, 30 x 30 from (12, 13),
        // ends at (41, 42), so it neither touches an edge nor scrolls.
        testing::pixel_terminal screen(6, 10, 6, 13);
        screen.feed(bytes);
        // Placed at row 2, column 3: its corner is screen pixel (12, 13), and nothing else is drawn.
        int wrong = 0;
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                const bool inside = x >= 12 && x < 12 + patch.width && y >= 13 && y < 13 + patch.height;
                const std::uint16_t pixel = inside
                    ? patch.pixels[static_cast<std::size_t>(y - 13) * patch.width + (x - 12)]
                    : screen_patch::unchanged;
                const std::uint32_t want
                    = pixel == screen_patch::unchanged ? testing::pixel_terminal::blank : sixel_percent(colors[pixel]);
                wrong += screen.pixel(x, y) != want ? 1 : 0;
            }
        }
        ASSERT_EQ(wrong, 0) << patch.width << " x " << patch.height << ", " << used << " colours";
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        ASSERT_TRUE(screen.faults().empty()) << screen.faults().front();
    }
}

TEST(kitty_encoding, edits_of_few_colours_and_of_every_colour_land_where_they_are_placed)
{
    // The image sent whole, then edits: 3 colours (an indexed PNG), and 256 colours with pixels
    // left alone, more than an indexed PNG holds.
    screen_patch whole{0, 0, 40, 30, {0x123456}, {}};
    whole.pixels.assign(40 * 30, 0);
    std::vector<std::uint32_t> colors;
    for (std::uint32_t i = 0; i < 256; ++i)
        colors.push_back(i << 16 | (255 - i) << 8 | (i * 7 % 256));
    // A model of the image kept beside the stream: each edit is also written here, and the screen
    // must match it at the end.
    std::vector<std::uint32_t> expected(40 * 30, 0x123456);
    testing::pixel_terminal screen(4, 10, 8, 16);
    std::string bytes = "\x1b[1;1H";
    kitty_encoder kitty;
    kitty.encode(whole, true, bytes);
    for (const std::uint32_t used : {3u, 256u}) {
        // The edit covers x 4 to 35 and y 7 to 22, inside the 40 x 30 image and off the 8 x 16
        // cell grid, so it has to be placed by pixel.
        screen_patch edit{4, 7, 32, 16, colors, {}};
        for (int i = 0; i < edit.width * edit.height; ++i) {
            // The same fifth of the pixels is left alone in both edits, so these must still show
            // the first image's 0x123456.
            const bool kept = i % 5 == 0;
            // With 256 colours, i * 11 % 256 takes each value twice in the 512 pixels, at i and i
            // + 256. These are never both multiples of 5, so every colour is used, and together
            // with the pixels left alone that makes 257 values, one more than a PNG palette holds.
            const std::uint16_t pixel = static_cast<std::uint16_t>(i * 11 % used);
            edit.pixels.push_back(kept ? screen_patch::unchanged : pixel);
            // For example i = 33 is the second pixel of the edit's second row, at (5, 8) in the
            // image, which is index 8 * 40 + 5 = 325.
            if (!kept)
                expected[static_cast<std::size_t>((edit.y + i / edit.width) * 40 + edit.x + i % edit.width)]
                    = colors[pixel];
        }
        kitty.encode(edit, false, bytes);
    }
    screen.feed(bytes);
    EXPECT_EQ(bytes.find("f=100"), bytes.rfind("f=100")) << "one edit, not both, as a PNG";
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            wrong += screen.pixel(x, y) != expected[static_cast<std::size_t>(y * 40 + x)] ? 1 : 0;
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(screen.faults().empty()) << screen.faults().front();
}

struct stream_case {
    const char* what;
    pixel_protocol protocol;
    int scale;
    // Zero by zero stands for a terminal that did not tell its cell size.
    pixel_size cell;
    // The 16 of one case are fewer than the 256 palette entries, and each pixel compared must
    // still have its exact colour.
    int color_registers;
};

TEST(graphics_stream, a_terminal_reading_the_stream_shows_each_presented_frame_and_nothing_else)
{
    const stream_case cases[] = {
        {"xterm-like sixel", pixel_protocol::sixel, 1, {6, 13}, 1024},
        {"sixel at scale 2, odd cells, 16 registers", pixel_protocol::sixel, 2, {7, 15}, 16},
        {"sixel, cell unknown", pixel_protocol::sixel, 1, {0, 0}, 256},
        {"kitty at scale 1", pixel_protocol::kitty, 1, {8, 17}, 256},
        {"kitty at scale 2", pixel_protocol::kitty, 2, {9, 18}, 256},
    };
    for (const stream_case& c : cases) {
        graphics_choice choice;
        choice.protocol = c.protocol;
        // Kitty edits can start at any pixel, so their layout uses cells of one pixel. Sixel
        // patches start at the cursor, hence at a cell's corner.
        choice.layout = {c.scale, c.protocol == pixel_protocol::kitty ? pixel_size{1, 1} : c.cell};
        choice.cell = c.cell;
        choice.color_registers = c.color_registers;
        graphics_stream stream(choice);
        // Cells of the reference terminal; an unknown cell is the 8 x 16 the terminal really has.
        const pixel_size cell = c.cell.width > 0 ? c.cell : pixel_size{8, 16};
        // Leaves a margin around the picture where stray output would show: with 13 pixel rows,
        // 240 / 13 + 3 = 21 rows for a picture that covers 19.
        const int rows = 240 * c.scale / cell.height + 3;
        const int columns = 320 * c.scale / cell.width + 2;
        testing::pixel_terminal screen(rows, columns, cell.width, cell.height);
        std::string out;
        stream.begin(out);
        screen.feed(out);
        int presented = 0;
        std::size_t animation_bytes = 0;
        each_presentation(260, [&](const vga_frame& frame, const palette_colors& palette) {
            out.clear();
            stream.present(frame, palette, out);
            screen.feed(out);
            animation_bytes = out.size();
            // Every presentation is fed to the screen, but only each 37th and those from the 320th
            // on are compared. The screen is never reset, so a wrong pixel from a presentation in
            // between stays until something is drawn over it.
            if (++presented % 37 != 0 && presented < 320)
                return;
            int wrong = 0;
            std::string first_wrong;
            for (int y = 0; y < screen.height(); ++y) {
                for (int x = 0; x < screen.width(); ++x) {
                    const bool inside = x < 320 * c.scale && y < 240 * c.scale;
                    std::uint32_t want = inside ? expected_at(frame, palette, c.scale, x, y) : screen.blank;
                    if (inside && c.protocol == pixel_protocol::sixel)
                        want = sixel_percent(want);
                    if (screen.pixel(x, y) != want && wrong++ == 0)
                        first_wrong = " first at " + std::to_string(x) + "," + std::to_string(y) + ": "
                            + std::to_string(screen.pixel(x, y)) + " not " + std::to_string(want);
                }
            }
            // A failure here leaves only this callback; the drawing goes on and calls it again.
            ASSERT_EQ(wrong, 0) << c.what << ", presentation " << presented << first_wrong
                                << (screen.faults().empty() ? "" : ", " + screen.faults().front());
        });
        // Makes sure that the comparisons above really ran, since too few presentations would pass
        // them by.
        EXPECT_GT(presented, 300) << c.what;
        EXPECT_TRUE(screen.faults().empty()) << c.what << ": " << screen.faults().front();
        EXPECT_FALSE(screen.cursor_shown()) << c.what;
        // Cursor positions count cells, so without the cell size a pixel position cannot be turned
        // into one, and no limit is set on what a frame sends.
        if (c.cell.width > 0) {
            EXPECT_LT(animation_bytes, 20000u) << c.what << ": an animation frame sends its changes only";
        }
        out.clear();
        stream.end(out);
        screen.feed(out);
        EXPECT_TRUE(screen.cursor_shown()) << c.what;
    }
}

} // namespace
} // namespace bbs
