#include "platform/console/window/window_host.h"

#include "platform/pc/vga_palette.h"
#include "platform/pc/vga_timing.h"

#include "platform/console/window/window_geometry.h"
#include "platform/console/window/window_keys.h"
#include "platform/runtime/runtime.h"

#include <SDL.h>

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <type_traits>
#include <utility>

namespace {

using namespace std::chrono_literals;

// The VGA's refresh in its 400-line text mode.
constexpr double refresh_hz = pc::vga_refresh_hz;
constexpr int frames_per_cursor_phase = 8;
constexpr int frames_per_text_phase = 16;
constexpr auto frame_period
    = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1 / refresh_hz));

// 720 x 400 fills a 4:3 screen: the picture is shown at 720 x 540 and multiples of it.
constexpr int shown_width = 720;
constexpr int shown_height = 540;

// Where SDL's wait cannot include the signal pipe, it is looked at this often.
constexpr int signal_check_ms = 50;

// Where a child program's window console opens: on the spot of the one that started it.
constexpr const char* geometry_variable = "QV_WINDOW_GEOMETRY";

std::optional<display::rect> inherited_geometry()
{
    const char* text = std::getenv(geometry_variable);
    if (text == nullptr)
        return std::nullopt;
    const auto parsed = parse_window_geometry(text);
    if (!parsed)
        return std::nullopt;
    return display::rect{parsed->x, parsed->y, parsed->width, parsed->height};
}

window_host* watching = nullptr; // the window whose connection the X handlers watch

} // namespace

std::unique_ptr<window_host> window_host::open(const std::string& title, std::function<void(uint8_t)> end)
{
    // A menu waiting for a key is no reason to keep the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, "Quorvantile #08");
    // The window class the desktop entry names, whichever program opens the window.
    setenv("SDL_VIDEO_X11_WMCLASS", "quorvantile08", 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "quorvantile08", 0);
    display::window_options options;
    options.title = title;
    options.base_width = shown_width;
    options.base_height = shown_height;
    options.place = inherited_geometry();
    options.centred = true;
    options.minimum_width = 180;
    options.minimum_height = 135;
    // The reference pictures of the text mode average each window pixel's area.
    options.scaling = display::scale_mode::area;
    options.lost = connection_lost;
    auto window = display::picture_window::open(options);
    if (!window)
        return nullptr;
    return std::make_unique<window_host>(std::move(window), std::move(end));
}

extern "C" console_window* qv_open_console_window(const std::string& title, std::function<void(uint8_t)> end)
{
    return window_host::open(title, std::move(end)).release();
}
static_assert(std::is_same_v<decltype(&qv_open_console_window), open_console_window_fn>);

window_host::window_host(std::unique_ptr<display::picture_window> window, std::function<void(uint8_t)> end)
    : window_(std::move(window))
    , end_(std::move(end))
    , epoch_(clock::now())
    , colors_(pc::shown_colors(pc::default_vga_palette)) // the text colours lead the palette
{
    watching = this;
    SDL_StartTextInput();
    refresh();
}

window_host::~window_host()
{
    close();
    if (watching == this)
        watching = nullptr;
}

void window_host::close()
{
    if (window_ == nullptr)
        return;
    window_->close();
    window_.reset();
}

// From inside Xlib: the window is gone with its connection. That is a close, which is a break, ended
// here also before the console has started.
void window_host::connection_lost()
{
    window_host* host = watching;
    if (host == nullptr)
        runtime::end_program(runtime::break_exit_code); // still opening
    host->end_(runtime::break_exit_code);
}

void window_host::mode_set()
{
    // The whole picture is redrawn from the cleared screen that follows.
    everything_ = true;
}

// Shown at most once per frame of the refresh, as the VGA scans its memory: a burst of writes is one
// picture, and whatever is left is shown before any wait.
void window_host::show(const text_screen& screen)
{
    screen_ = &screen;
    dirty_ = true;
    refresh_if_due();
}

void window_host::bell()
{
    if (window_ != nullptr)
        window_->bell();
}

std::vector<key_entry> window_host::take_keys()
{
    pump();
    refresh_if_due();
    return std::exchange(keys_, {});
}

// The blink: its next phase is drawn on time.
std::optional<window_host::clock::time_point> window_host::next_due() const
{
    if (window_ == nullptr || hidden_)
        return std::nullopt;
    return next_phase_change(clock::now());
}

void window_host::wait_for_input(std::optional<clock::time_point> deadline)
{
    // Everything is shown before a wait; the drawing may bring events of its own.
    refresh();
    pump();
    if (needs_refresh() || !keys_.empty())
        return;
    wait_until(deadline.value_or(clock::time_point::max()));
}

// Keys typed meanwhile are kept, as the BIOS keeps them while a program waits.
void window_host::sleep_ms(uint16_t n)
{
    const auto deadline = clock::now() + std::chrono::milliseconds(n);
    for (;;) {
        refresh();
        pump();
        if (needs_refresh())
            continue;
        const auto now = clock::now();
        if (now >= deadline)
            return;
        wait_until(std::min(deadline, next_phase_change(now)));
    }
}

void window_host::end_program(uint8_t exit_code)
{
    end_(exit_code);
}

void window_host::give_back()
{
    if (window_ == nullptr)
        return;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window_->sdl_window(), &x, &y);
    SDL_GetWindowSize(window_->sdl_window(), &width, &height);
    setenv(geometry_variable, format_window_geometry({x, y, width, height}).c_str(), 1);
    SDL_HideWindow(window_->sdl_window());
    hidden_ = true;
    pump();
}

void window_host::take_back()
{
    if (window_ == nullptr)
        return;
    SDL_ShowWindow(window_->sdl_window());
    SDL_RaiseWindow(window_->sdl_window());
    hidden_ = false;
    everything_ = true;
    refresh();
}

void window_host::refresh_if_due()
{
    if (needs_refresh() && clock::now() - last_refresh_ >= frame_period)
        refresh();
}

// A break request, from a signal, waits among the keys like the break key's own entry.
void window_host::pump()
{
    runtime::drain_wake_fd();
    runtime::take_resize();
    if (runtime::take_resume())
        everything_ = true;
    if (runtime::take_break_request())
        keys_.push_back(ctrl_break_entry);
    if (window_ == nullptr)
        return;
    window_->pump([this](const SDL_Event& event) { handle(event); }, [this] { keys_.push_back(ctrl_break_entry); });
    if (window_->take_exposed())
        everything_ = true;
    // Destroyed by another client: nothing more to ask of SDL about it.
    if (!window_->is_open())
        window_.reset();
}

void window_host::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
        if (auto entry = entry_of_key(event.key.keysym.sym, event.key.keysym.scancode, event.key.keysym.mod))
            keys_.push_back(*entry);
        break;
    case SDL_TEXTINPUT: {
        const auto entries = entries_of_text(event.text.text, static_cast<uint16_t>(SDL_GetModState()));
        keys_.insert(keys_.end(), entries.begin(), entries.end());
        break;
    }
    default:
        break;
    }
}

// Drawn where the frame changed, or all of it after a resize, an expose or a new mode.
void window_host::refresh()
{
    if (window_ == nullptr || hidden_)
        return;
    if (everything_)
        window_->forget();
    if (screen_ != nullptr) {
        const display::rect changed = frame_.update(*screen_, phase_at(clock::now()));
        if (!everything_ && changed.empty()) {
            dirty_ = false;
            return;
        }
    }
    dirty_ = false;
    last_refresh_ = clock::now();
    window_->present({frame_.pixels().data(), frame_width, frame_height, &colors_});
    everything_ = false;
}

void window_host::wait_until(clock::time_point deadline)
{
    const int timeout = runtime::poll_timeout(deadline);
    if (window_ == nullptr) {
        pollfd wake{runtime::wake_fd(), POLLIN, 0};
        poll(&wake, wake.fd >= 0 ? 1 : 0, timeout);
    } else {
        window_->wait_for_events(window_->connection() != -1 ? timeout : std::min(timeout, signal_check_ms),
            runtime::wake_fd());
    }
}

blink_phase window_host::phase_at(clock::time_point t) const
{
    const auto frames = static_cast<long long>(std::chrono::duration<double>(t - epoch_).count() * refresh_hz);
    return {frames / frames_per_cursor_phase % 2 == 0, frames / frames_per_text_phase % 2 == 0};
}

// The cursor is always on the screen, so its phase is the next change; blinking text changes with every
// second one of those.
window_host::clock::time_point window_host::next_phase_change(clock::time_point t) const
{
    const auto frames = static_cast<long long>(std::chrono::duration<double>(t - epoch_).count() * refresh_hz);
    const long long next = (frames / frames_per_cursor_phase + 1) * frames_per_cursor_phase;
    return epoch_ + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(next / refresh_hz));
}
