#include "bbsadvert/host/sdl_window.h"

#include <SDL.h>

#include "bbsadvert/model/dac.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace bbs {
namespace {

constexpr int picture_width = 320;
constexpr int picture_height = 240; // 4:3
constexpr int initial_scale = 3;

// SDL's drivers for the displays the environment names, or none. Left to itself SDL falls back
// quietly to an offscreen driver nobody sees, also when the display named cannot be reached.
std::string visible_drivers()
{
    std::string drivers;
    for (const auto& [variable, driver] : {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0')
            continue;
        if (!drivers.empty())
            drivers += ',';
        drivers += driver;
    }
    return drivers;
}

Uint32 shown_as(const SDL_PixelFormat* format, palette_color color)
{
    const std::uint32_t rgb = shown_rgb(color);
    return SDL_MapRGB(format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
}

bool is_modifier(SDL_Keycode key)
{
    switch (key) {
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
    case SDLK_MODE:
        return true;
    default:
        return false;
    }
}

} // namespace

sdl_window::~sdl_window()
{
    close();
}

bool sdl_window::open()
{
    if (is_open())
        return true;
    const std::string drivers = visible_drivers();
    if (drivers.empty())
        return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    // The break keys belong to the terminal's handling, not to SDL's quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Plain window pixels: without a GPU, SDL's GL path costs several times the CPU of a direct blit.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    window_ = SDL_CreateWindow("bbsadvert", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
        picture_width * initial_scale, picture_height * initial_scale, SDL_WINDOW_RESIZABLE);
    const SDL_Surface* surface = window_ != nullptr ? SDL_GetWindowSurface(window_) : nullptr;
    // In the window's own pixel format the scaled blit is a plain copy of pixels.
    if (surface != nullptr) {
        picture_ = SDL_CreateRGBSurfaceWithFormat(
            0, screen_width, screen_height, surface->format->BitsPerPixel, surface->format->format);
    }
    if (picture_ == nullptr) {
        close();
        return false;
    }
    return true;
}

void sdl_window::close()
{
    if (picture_ != nullptr)
        SDL_FreeSurface(picture_);
    if (window_ != nullptr)
        SDL_DestroyWindow(window_);
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_Quit(); // also SDL's D-Bus connection
    picture_ = nullptr;
    window_ = nullptr;
}

void sdl_window::show(const vga_frame& frame, const palette_colors& palette)
{
    // The DAC applies to every pixel as it is scanned out, so the whole frame goes through it.
    Uint32 colors[256];
    for (int i = 0; i < 256; ++i)
        colors[i] = shown_as(picture_->format, palette[i]);
    const int bytes = picture_->format->BytesPerPixel;
    for (int y = 0; y < screen_height; ++y) {
        Uint8* row = static_cast<Uint8*>(picture_->pixels) + y * picture_->pitch;
        for (int x = 0; x < screen_width; ++x)
            std::memcpy(row + x * bytes, &colors[frame[pixel_offset(x, y)]], bytes);
    }
    present();
}

void sdl_window::present()
{
    SDL_Surface* surface = SDL_GetWindowSurface(window_); // renewed by SDL after a resize
    if (surface == nullptr)
        return;
    // The largest 4:3 rectangle that fits, centred, black around it.
    SDL_Rect target{0, 0, surface->w, surface->h};
    if (surface->w * 3 > surface->h * 4) {
        target.w = surface->h * 4 / 3;
    } else {
        target.h = surface->w * 3 / 4;
    }
    target.x = (surface->w - target.w) / 2;
    target.y = (surface->h - target.h) / 2;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_BlitScaled(picture_, nullptr, surface, &target); // nearest-neighbour
    SDL_UpdateWindowSurface(window_);
}

void sdl_window::handle_events_until(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    for (;;) {
        const auto left = deadline - steady_clock::now();
        if (left <= steady_clock::duration::zero())
            return;
        // Rounded up, so the wait never turns into spinning on a zero timeout.
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(ceil<milliseconds>(left).count())) != 0)
            handle(event);
    }
}

void sdl_window::handle_pending_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        handle(event);
}

void sdl_window::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        close_requested_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            close_requested_ = true;
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            present();
        break;
    case SDL_KEYDOWN:
        if ((event.key.keysym.sym == SDLK_c || event.key.keysym.sym == SDLK_PAUSE)
            && (event.key.keysym.mod & KMOD_CTRL) != 0) {
            break_seen_ = true;
        } else if (!is_modifier(event.key.keysym.sym)) {
            key_seen_ = true;
        }
        break;
    default:
        break;
    }
}

} // namespace bbs
