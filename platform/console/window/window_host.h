#pragma once
// The PC screen and keyboard stood in for by a window: the 720 x 400 picture of the VGA's text mode,
// shown at 4:3 and scaled to the window's pixels.

#include "platform/console/console_window.h"
#include "platform/console/window/text_mode_frame.h"
#include "platform/display/picture_window.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

class window_host final : public console_window {
public:
    // Opens the window on the display the environment names; nullptr when there is none to reach.
    static std::unique_ptr<window_host> open(const std::string& title, std::function<void(uint8_t)> end);
    ~window_host() override;
    window_host(const window_host&) = delete;
    window_host& operator=(const window_host&) = delete;

    void mode_set() override;
    void show(const text_screen& screen) override;
    void bell() override;
    std::vector<key_entry> take_keys() override;
    std::optional<clock::time_point> next_due() const override;
    void wait_for_input(std::optional<clock::time_point> deadline) override;
    void sleep_ms(uint16_t n) override;
    void end_program(uint8_t exit_code) override;

    void give_back() override;
    void take_back() override;
    void close() override;

    window_host(std::unique_ptr<display::picture_window> window, std::function<void(uint8_t)> end);

private:
    static void connection_lost();
    void handle(const SDL_Event& event);
    void pump();
    // Draws what changed (or everything after a resize or an expose) and shows it.
    void refresh();
    void refresh_if_due();
    bool needs_refresh() const { return window_ != nullptr && !hidden_ && (everything_ || dirty_); }
    // Blocks until an event, a handled signal or the deadline.
    void wait_until(clock::time_point deadline);
    blink_phase phase_at(clock::time_point t) const;
    clock::time_point next_phase_change(clock::time_point t) const;

    std::unique_ptr<display::picture_window> window_; // none once the window is gone
    std::function<void(uint8_t)> end_;
    clock::time_point epoch_;
    clock::time_point last_refresh_{};
    const text_screen* screen_ = nullptr;
    text_mode_frame frame_;
    display::color_table colors_{};
    bool everything_ = true; // the whole window is to be drawn
    bool dirty_ = false; // the screen changed since it was last drawn
    bool hidden_ = false;
    std::vector<key_entry> keys_;
};
