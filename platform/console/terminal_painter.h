#pragma once

#include "platform/console/console_host.h"
#include "platform/console/terminal_output.h"

#include <array>
#include <cstdint>
#include <string>

// Works out the bytes that bring a terminal from what it shows to a given text screen.
//
// Per run of changed cells it takes the cheapest of overwriting, cursor motion, erasing characters and
// erasing to the end of the line. A terminal smaller than the screen shows the part around the cursor:
// the shown rows and columns slide so that the cursor's cell is always on the terminal.
class terminal_painter {
public:
    explicit terminal_painter(color_mode colours);
    explicit terminal_painter(const output_caps& caps);

    void set_terminal_size(int rows, int columns);
    // The terminal is to be cleared in light grey on black, as a mode set clears the PC screen; the clear is
    // sent with the next paint.
    void clear();
    // Nothing about the terminal is known any more: the next paint clears it and sends every cell.
    void forget();
    // What the terminal shows is left as it is, as a PC screen holds what was there before the program,
    // and not known: the cells the program clears or writes from now on are sent, the others never.
    void adopt();
    // Appends what changed since the last paint, then the cursor move.
    void paint(const text_screen& screen, std::string& out);
    // What gives the terminal its default colours and character set again, so that what follows the
    // program is not painted in its attribute.
    std::string reset_bytes() const;
    // Appends the reset bytes.
    void reset_attributes(std::string& out);
    // The reset bytes reached the terminal another way (the runtime's hand-over).
    void reset_sent();
    const output_caps& caps() const { return caps_; }

private:
    static constexpr uint8_t any_color = 0xFF; // a blank shows no foreground
    static constexpr uint8_t default_color = 0xFE; // after SGR 0
    static constexpr uint8_t any_flags = 0xFF; // a blank in colour shows neither bold nor blink
    enum pen_flag : uint8_t { bold = 1, blink = 2, underline = 4, reverse = 8 };
    struct pen {
        uint8_t fg, bg, flags;
        friend bool operator==(const pen&, const pen&) = default;
    };
    // A cell as the terminal shows it: what is sent for it, and how.
    struct shown_cell {
        uint8_t glyph;
        pen look;
        bool known;
        friend bool operator==(const shown_cell&, const shown_cell&) = default;
    };
    // What the terminal's cursor and modes are; copied to try a choice and take it back.
    struct terminal_state {
        pen current;
        bool pen_known;
        int row, column; // 0: not known
        bool alternate, alternate_known;
    };

    shown_cell render(text_cell cell) const;
    static bool is_blank(uint8_t glyph) { return glyph == 0x20; }
    bool erase_gives(const shown_cell& cell) const;
    bool can_repeat(const encoded_glyph& glyph) const;
    void paint_row(int row, const std::array<shown_cell, screen_columns>& want, bool try_erase_line, std::string& out);
    void put_cell(int row, int column, const shown_cell& cell, std::string& out);
    void move_to(
        int row, int column, std::string& out, const std::array<shown_cell, screen_columns>* row_cells = nullptr);
    std::string written_again(
        int row, int column, const std::array<shown_cell, screen_columns>& row_cells, size_t limit) const;
    void select_pen(pen want, std::string& out);
    void append_color(uint8_t pc_color, bool background, std::string& out) const;
    void set_alternate(bool on, std::string& out);
    void send_clear(const text_screen& screen, std::string& out);
    shown_cell& shown_at(int row, int column) { return shown_[(row - 1) * screen_columns + (column - 1)]; }
    const shown_cell& shown_at(int row, int column) const { return shown_[(row - 1) * screen_columns + (column - 1)]; }

    output_caps caps_;
    int rows_ = screen_rows;
    int columns_ = screen_columns;
    std::array<shown_cell, screen_columns * screen_rows> shown_{};
    terminal_state state_{};
    bool clear_pending_ = true;
};
