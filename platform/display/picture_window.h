#pragma once
// An indexed picture in an SDL window, for every PC picture the programs show: its first size, HiDPI,
// the 4:3 picture letterboxed in whatever size the window has, what a frame changed sent to the
// screen, the events that concern the window itself, closing, and our watch on its X connection.
// Where the machine has a GPU and the owner wants it, SDL's renderer scales the picture and presents
// it at the display's refresh; otherwise the picture is scaled here. What the window's owner does
// with keys, timing and blinking stays with the owner.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/picture.h"
#include "platform/display/shown_picture.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace display {

struct window_options {
    std::string title;
    // The first size is the largest whole multiple of this that leaves a tenth of the desktop free.
    int base_width = 320;
    int base_height = 240;
    // Where and how large the window opens instead, when known.
    std::optional<rect> place;
    bool centred = false;
    int minimum_width = 0;
    int minimum_height = 0;
    scale_mode scaling = scale_mode::sharp;
    // SDL's renderer where there is a GPU (or one is asked for by SDL_RENDER_DRIVER).
    bool may_use_renderer = false;
    // Called from inside Xlib once the connection is gone, the window already forgotten. It must end
    // the program: returning would put Xlib and SDL back on the dead connection.
    void (*lost)() = nullptr;
};

class picture_window {
public:
    // Opened on the display the environment names; nullptr when there is none to reach.
    static std::unique_ptr<picture_window> open(const window_options& options);
    ~picture_window();
    picture_window(const picture_window&) = delete;
    picture_window& operator=(const picture_window&) = delete;

    bool is_open() const { return window_ != nullptr; }
    // Destroys the window and ends SDL's video; quietly cut short on a lost connection.
    void close();
    // For what only the owner does with its window (its place, hiding it, text input).
    SDL_Window* sdl_window() const { return window_; }
    // The X server's socket, for waiting on; -1 when the window is not on X.
    int connection() const { return connection_; }
    bool shown_on_screen() const;

    // Shows the picture: on the software path only what changed since the last one is drawn and sent.
    void present(const indexed_picture& picture);
    // What the window shows is not known any more: the next present draws all of it.
    void forget() { shown_.forget(); }
    // Presentation waits for the display's refresh (the renderer's vsync), which comes this often.
    bool presents_at_refresh() const { return at_refresh_; }
    std::chrono::steady_clock::duration refresh_period() const { return refresh_period_; }

    // Handles the events queued: those about the window itself here (its exposure, our X watch), a
    // close (the window's, SDL's quit, the window destroyed by another client) through `closed`, and
    // every other event through `other`.
    void pump(const std::function<void(const SDL_Event&)>& other, const std::function<void()>& closed);
    // Events wait to be pumped: what Xlib already read, which the socket no longer shows, or SDL's queue.
    bool events_waiting() const;
    // Waits at most `timeout_ms` for the window's events or for `also` (-1: nothing more) to be
    // readable; true when something is. Off X, SDL's own wait sees only the window.
    bool wait_for_events(int timeout_ms, int also = -1) const;
    // True once since the window was exposed or resized: all of it is drawn again at the next present.
    bool take_exposed() { return std::exchange(exposed_, false); }
    void bell();

    explicit picture_window(const window_options& options);

private:
    static void connection_lost();
    bool create();
    // The window is gone: nothing is asked of SDL about it any more.
    void forget_window();
    bool use_renderer();
    void present_on_surface(const indexed_picture& picture);
    void present_with_renderer(const indexed_picture& picture);

    window_options options_;
    SDL_Window* window_ = nullptr;
    int connection_ = -1;
    void* x11_display_ = nullptr; // its Xlib display
    SDL_Renderer* renderer_ = nullptr; // only on the renderer path
    SDL_Texture* frame_texture_ = nullptr; // the picture's size
    SDL_Texture* prescaled_ = nullptr; // the picture scaled up by whole factors
    bool at_refresh_ = false;
    std::chrono::steady_clock::duration refresh_period_{};
    bool exposed_ = false;

    shown_picture shown_;
    std::vector<std::uint32_t> staging_; // for a window whose pixels are not 32-bit
    std::vector<std::uint32_t> converted_; // of each index, for the renderer's texture
};

} // namespace display
