#pragma once
// The terminal the advert runs on, and its one owner: the key test on standard input, the questions
// asked of the terminal, the picture sent to it in pixels, and the console's text screen on it.
// The runtime hands the terminal back and takes it again on every stop, continue and way out.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "bbsadvert/host/picture_stream.h"
#include "bbsadvert/host/terminal_answers.h"

namespace bbs {

class advert_terminal {
public:
    // Keys without Enter or echo on a terminal, while the program is in the foreground.
    advert_terminal();
    // Gives the terminal back, leaving typed input for whatever reads it next.
    ~advert_terminal();
    advert_terminal(const advert_terminal&) = delete;
    advert_terminal& operator=(const advert_terminal&) = delete;

    // A key waiting: on the terminal while in the foreground, or a byte of redirected input.
    // Nothing is ever read.
    bool key_waiting() const;
    // The system's break: terminal modes restored, the program ended by SIGINT's default action.
    [[noreturn]] static void act_on_break();

    // Asks the terminal, once, whether it shows pixels; true when the picture is shown there from now on.
    bool start_pixels();
    bool pixels_active() const { return stream_ != nullptr; }
    void present(const vga_frame& frame, const palette_colors& palette);
    // Sends what waits and handles a stop and continue or a resize, until `deadline`.
    void wait_until(std::chrono::steady_clock::time_point deadline);

    // The console's text screen on the terminal, for output only, from the first call on; the
    // picture in pixels, if shown, is stopped first.
    void use_text();

private:
    // The terminal back to text: the picture removed, the cursor shown; the screen is cleared after.
    void stop_pixels();
    // The controlling terminal, opened once, non-blocking; -1 without one.
    int device();
    void close_device();
    std::optional<graphics_choice> ask(std::optional<pixel_protocol> forced);
    void ask_round(const std::string& questions, std::chrono::milliseconds timeout);
    void hand_back_typed_keys();
    bool open_stream(const graphics_choice& choice, bool forced);
    void begin_picture();
    void handle_events();
    void send_some();
    void send_all(std::chrono::milliseconds patience);

    bool keys_on_terminal_ = false; // standard input is a terminal, its modes claimed for the key test
    bool read_key_ = false; // a key typed on the terminal was read and could not be put back
    mutable bool in_front_ = false; // in the foreground at the last look

    int fd_ = -1;
    bool opened_ = false;
    bool asked_ = false;
    bool claimed_for_answers_ = false; // the device's modes are ours to give back (standard input is not it)
    bool text_ = false;
    terminal_answer_reader reader_;
    std::unique_ptr<picture_stream> stream_;
    std::string pending_;
    std::chrono::steady_clock::time_point last_presented_{};
};

} // namespace bbs
