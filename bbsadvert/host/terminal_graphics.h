#pragma once
// The 256-colour mode shown in the user's own terminal, when it draws pixels: sixel images or
// the kitty graphics protocol, asked for on the terminal itself and never taken from TERM.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "bbsadvert/host/graphics_stream.h"
#include "bbsadvert/host/stdin_keyboard.h"
#include "bbsadvert/host/terminal_answers.h"

namespace bbs {

// QV_TERMINAL_GRAPHICS: "off" for the text path, "sixel" or "kitty" to use that one unasked.
inline constexpr const char* graphics_variable = "QV_TERMINAL_GRAPHICS";

// How long the terminal may take to answer a round of questions before it counts as silent.
inline constexpr std::chrono::milliseconds answer_timeout{300};

// The decision from the answers, the forced choice and the terminal's size in cells and pixels
// (TIOCGWINSZ); nullopt for the text path.
std::optional<graphics_choice> choose_graphics(const terminal_answers& answers, std::optional<pixel_protocol> forced,
    int rows, int columns, pixel_size window_pixels);

class terminal_graphics {
public:
    // Keys it had to read off the terminal while asking and could not hand back count for `keys`.
    explicit terminal_graphics(stdin_keyboard& keys);
    ~terminal_graphics();
    terminal_graphics(const terminal_graphics&) = delete;
    terminal_graphics& operator=(const terminal_graphics&) = delete;

    // Asks the terminal on standard output, once; true when the picture is shown there from now on.
    bool start();
    bool active() const { return fd_ >= 0 && stream_ != nullptr; }

    void present(const vga_frame& frame, const palette_colors& palette);
    // Sends what waits and handles a stop and continue or a resize, until `deadline`.
    void wait_until(std::chrono::steady_clock::time_point deadline);
    // The terminal back to text: the picture removed, the cursor shown; the screen is cleared after.
    void stop();

private:
    std::optional<graphics_choice> ask();
    void ask_round(const std::string& questions, std::chrono::milliseconds timeout);
    void hand_back_typed_keys();
    void begin_picture();
    void handle_events();
    void send_some();
    void send_all(std::chrono::milliseconds patience);

    stdin_keyboard& keys_;
    bool asked_ = false;
    bool claimed_ = false; // the terminal's modes are ours to give back (standard input is not it)
    int fd_ = -1;
    terminal_answer_reader reader_;
    std::unique_ptr<graphics_stream> stream_;
    std::string pending_;
    std::chrono::steady_clock::time_point last_presented_{};
};

} // namespace bbs
