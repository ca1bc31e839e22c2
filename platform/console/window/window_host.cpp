#include "platform/console/window/window_host.h"

#include "platform/display/visible_drivers.h"
#include "platform/display/x_watch.h"
#include "platform/pc/vga_timing.h"

#include "platform/console/window/pc_tables.h"
#include "platform/console/window/window_geometry.h"
#include "platform/console/window/window_keys.h"
#include "platform/runtime/runtime.h"

#include <SDL.h>
#include <SDL_syswm.h>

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

struct geometry {
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    int width = shown_width;
    int height = shown_height;
};

std::optional<geometry> inherited_geometry()
{
    const char* text = std::getenv(geometry_variable);
    if (text == nullptr)
        return std::nullopt;
    const auto parsed = parse_window_geometry(text);
    if (!parsed)
        return std::nullopt;
    return geometry{parsed->x, parsed->y, parsed->width, parsed->height};
}

// The largest whole multiple of 720 x 540 that leaves a tenth of the display free; on a smaller display
// the 4:3 picture that does.
geometry default_geometry()
{
    geometry g;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return g;
    const int room_width = usable.w * 9 / 10;
    const int room_height = usable.h * 9 / 10;
    const int multiple = std::min(room_width / shown_width, room_height / shown_height);
    if (multiple >= 1) {
        g.width = shown_width * multiple;
        g.height = shown_height * multiple;
    } else {
        g.width = std::max(160, std::min(room_width, room_height * 4 / 3));
        g.height = g.width * 3 / 4;
    }
    return g;
}

window_host* watching = nullptr; // the window whose connection the X handlers watch

} // namespace

std::unique_ptr<window_host> window_host::open(const std::string& title, std::function<void(uint8_t)> end)
{
    const std::string drivers = sdl_host::visible_drivers();
    if (drivers.empty())
        return nullptr;
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    // Signals belong to the runtime; a break reaches the console through it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Window pixels written directly: without a GPU the GL path costs several times the CPU.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A menu waiting for a key is no reason to keep the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, "Quorvantile #08");
    // The window class the desktop entry names, whichever program opens the window.
    setenv("SDL_VIDEO_X11_WMCLASS", "quorvantile08", 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "quorvantile08", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    display_x::take_handlers(connection_lost);
    const geometry g = inherited_geometry().value_or(default_geometry());
    SDL_Window* window
        = SDL_CreateWindow(title.c_str(), g.x, g.y, g.width, g.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr || SDL_GetWindowSurface(window) == nullptr) {
        if (window != nullptr)
            SDL_DestroyWindow(window);
        SDL_Quit();
        return nullptr;
    }
    return std::make_unique<window_host>(window, std::move(end));
}

extern "C" console_window* qv_open_console_window(const std::string& title, std::function<void(uint8_t)> end)
{
    return window_host::open(title, std::move(end)).release();
}
static_assert(std::is_same_v<decltype(&qv_open_console_window), open_console_window_fn>);

window_host::window_host(SDL_Window* window, std::function<void(uint8_t)> end)
    : window_(window)
    , end_(std::move(end))
    , epoch_(clock::now())
{
    for (int c = 0; c < 16; ++c)
        colors_[static_cast<size_t>(c)] = text_color_rgb(c);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        x11_display_ = info.info.x11.display;
        x11_fd_ = ConnectionNumber(info.info.x11.display);
        watching = this;
        display_x::watch(info.info.x11.window);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    SDL_SetWindowMinimumSize(window_, 180, 135);
    SDL_StartTextInput();
    refresh();
}

window_host::~window_host()
{
    close();
}

void window_host::close()
{
    if (window_ == nullptr)
        return;
    display_x::close_guarded(
        [](void* window) {
            SDL_DestroyWindow(static_cast<SDL_Window*>(window));
            SDL_Quit(); // also SDL's D-Bus connection
        },
        window_);
    forget_window();
}

void window_host::forget_window()
{
    window_ = nullptr;
    x11_display_ = nullptr;
    x11_fd_ = -1;
    if (watching == this)
        watching = nullptr;
}

// From inside Xlib: the window is gone with its connection. That is a close, which is a break, ended
// here also before the console has started.
void window_host::connection_lost()
{
    window_host* host = watching;
    if (host == nullptr)
        runtime::end_program(runtime::break_exit_code); // still opening
    host->forget_window();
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
    if (x11_display_ == nullptr)
        return;
    XBell(static_cast<Display*>(x11_display_), 0);
    XFlush(static_cast<Display*>(x11_display_));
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
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &width, &height);
    setenv(geometry_variable, format_window_geometry({x, y, width, height}).c_str(), 1);
    SDL_HideWindow(window_);
    hidden_ = true;
    pump();
}

void window_host::take_back()
{
    if (window_ == nullptr)
        return;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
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
    SDL_Event event;
    while (!display_x::window_gone() && SDL_PollEvent(&event) != 0)
        handle(event);
    // Destroyed by another client: a close, and nothing more to ask of SDL about it.
    if (display_x::window_gone()) {
        forget_window();
        keys_.push_back(ctrl_break_entry);
    }
}

void window_host::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        keys_.push_back(ctrl_break_entry);
        break;
    case SDL_SYSWMEVENT:
        if (event.syswm.msg->subsystem == SDL_SYSWM_X11)
            display_x::note_event(&event.syswm.msg->msg.x11.event);
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            keys_.push_back(ctrl_break_entry);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            everything_ = true;
            break;
        default:
            break;
        }
        break;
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

void window_host::layout(int width, int height)
{
    surface_width_ = width;
    surface_height_ = height;
    int content_width = width;
    int content_height = height;
    if (width * 3 > height * 4)
        content_width = height * 4 / 3;
    else
        content_height = width * 3 / 4;
    content_left_ = (width - content_width) / 2;
    content_top_ = (height - content_height) / 2;
    scaler_.set_sizes(frame_width, frame_height, std::max(content_width, 0), std::max(content_height, 0));
}

void window_host::refresh()
{
    if (window_ == nullptr || hidden_)
        return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_); // renewed by SDL after a resize
    if (surface == nullptr) {
        everything_ = dirty_ = false;
        return;
    }
    if (surface->w != surface_width_ || surface->h != surface_height_) {
        layout(surface->w, surface->h);
        everything_ = true;
    }
    pixel_rect part;
    if (screen_ != nullptr) {
        const pixel_rect changed = frame_.update(*screen_, phase_at(clock::now()));
        part = everything_ ? pixel_rect{0, 0, scaler_.output_width(), scaler_.output_height()}
                           : scaler_.output_of(changed);
    }
    dirty_ = false;
    if (!everything_ && part.empty())
        return;
    last_refresh_ = clock::now();
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    if (everything_)
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (!part.empty()) {
        const Uint32 format = surface->format->format;
        const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
        uint32_t* target;
        int pitch;
        if (direct) {
            target = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + content_top_ * surface->pitch)
                + content_left_;
            pitch = surface->pitch / 4;
        } else {
            staging_.resize(static_cast<size_t>(scaler_.output_width()) * scaler_.output_height());
            target = staging_.data();
            pitch = scaler_.output_width();
        }
        scaler_.scale(frame_.pixels().data(), colors_, part, target, pitch);
        for (int y = part.top; y < part.bottom; ++y)
            for (int x = part.left; x < part.right; ++x)
                target[static_cast<size_t>(y) * pitch + x] |= 0xFF000000;
        if (!direct) {
            const int bytes = surface->format->BytesPerPixel;
            SDL_ConvertPixels(part.right - part.left, part.bottom - part.top, SDL_PIXELFORMAT_ARGB8888,
                target + static_cast<size_t>(part.top) * pitch + part.left, pitch * 4, format,
                static_cast<uint8_t*>(surface->pixels) + (content_top_ + part.top) * surface->pitch
                    + (content_left_ + part.left) * bytes,
                surface->pitch);
        }
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    if (everything_) {
        SDL_UpdateWindowSurface(window_);
    } else {
        const SDL_Rect rect{
            content_left_ + part.left, content_top_ + part.top, part.right - part.left, part.bottom - part.top};
        SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
    }
    everything_ = false;
}

void window_host::wait_until(clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
    const int timeout = static_cast<int>(std::clamp<long long>(left, 0, 60 * 60 * 1000));
    if (x11_fd_ >= 0) {
        pollfd waits[2] = {{x11_fd_, POLLIN, 0}, {runtime::wake_fd(), POLLIN, 0}};
        poll(waits, waits[1].fd >= 0 ? 2 : 1, timeout);
    } else if (window_ == nullptr) {
        pollfd wake{runtime::wake_fd(), POLLIN, 0};
        poll(&wake, wake.fd >= 0 ? 1 : 0, timeout);
    } else {
        SDL_WaitEventTimeout(nullptr, std::min(timeout, signal_check_ms));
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
