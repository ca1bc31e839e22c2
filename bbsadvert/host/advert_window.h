#pragma once
// The stand-in for the VGA monitor as the program sees it: a window in the display module, the
// picture shown through the palette at the monitor's 4:3 shape.

#include <chrono>
#include <memory>

#include "bbsadvert/model/graphics_device.h"
#include "bbsadvert/model/vga_frame.h"

namespace bbs {

// Thrown out of the event handling when the user closes the window: the program ends at once.
struct window_closed { };

class advert_window {
public:
    virtual ~advert_window() = default;

    // Opens the window, or returns false when there is no display to open it on.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;

    // The picture as it is now; nothing is presented while the window is hidden or minimised.
    virtual void show(const vga_frame& frame, const palette_colors& palette) = 0;
    // Handles the window's events as they come until `deadline`, sleeping in between, and
    // presents the latest picture at each refresh of the display that falls before it.
    virtual void handle_events_until(std::chrono::steady_clock::time_point deadline) = 0;
    // Handles the events already queued, without waiting.
    virtual void handle_pending_events() = 0;

    // What the events handled so far brought: a key, a Ctrl-C or Ctrl-Break.
    virtual bool key_seen() const = 0;
    virtual bool break_seen() const = 0;
};

// The module's entry point: a window not yet opened.
inline constexpr const char* make_advert_window_entry = "qv_make_advert_window";
using make_advert_window_fn = advert_window* (*)();

// The window the program holds: the module is loaded the first time the window is to be opened on
// a display, and without the module the advert has no window and takes the terminal.
class window_on_demand final : public advert_window {
public:
    bool open() override;
    void close() override
    {
        if (window_)
            window_->close();
    }
    bool is_open() const override { return window_ && window_->is_open(); }
    void show(const vga_frame& frame, const palette_colors& palette) override { window_->show(frame, palette); }
    void handle_events_until(std::chrono::steady_clock::time_point deadline) override
    {
        window_->handle_events_until(deadline);
    }
    void handle_pending_events() override { window_->handle_pending_events(); }
    bool key_seen() const override { return window_ && window_->key_seen(); }
    bool break_seen() const override { return window_ && window_->break_seen(); }

private:
    std::unique_ptr<advert_window> window_;
};

} // namespace bbs
