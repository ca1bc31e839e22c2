#include "bbsadvert/host/sdl_window.h"

#include "platform/display/visible_drivers.h"
#include "platform/display/x_watch.h"
#include "platform/runtime/runtime.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/pc/vga_palette.h"

namespace bbs {
namespace {

using std::chrono::steady_clock;

// The libraries under SDL (Wayland's client, Mesa's loader) write their complaints to standard
// error, which is the user's terminal: while SDL starts and stops, it points at /dev/null.
class quiet_stderr {
public:
    quiet_stderr()
        : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3))
    {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null != -1 && null != STDERR_FILENO) {
            dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    ~quiet_stderr()
    {
        if (saved_ == -1) {
            ::close(STDERR_FILENO); // it was closed at start
            return;
        }
        dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    quiet_stderr(const quiet_stderr&) = delete;
    quiet_stderr& operator=(const quiet_stderr&) = delete;

private:
    int saved_;
};

void drop_message(void*, int, SDL_LogPriority, const char*)
{
}

// The first size: the largest whole multiple of 320 x 240 that leaves a tenth of the desktop free.
std::pair<int, int> first_size()
{
    SDL_Rect usable{0, 0, 1280, 1024};
    SDL_GetDisplayUsableBounds(0, &usable);
    const int multiple = std::max(1, std::min(usable.w * 9 / 10 / 320, usable.h * 9 / 10 / 240));
    return {320 * multiple, 240 * multiple};
}

// A GPU shows itself as a render node (or as NVIDIA's device). Without one, GL would be drawn on
// the CPU, and merely loading such a driver takes several times the memory of the whole program.
bool machine_has_gpu()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ignored)) {
        if (entry.path().filename().string().starts_with("renderD"))
            return true;
    }
    return std::filesystem::exists("/dev/nvidia0", ignored);
}

// A GL driver that draws on the CPU costs more than scaling here does.
bool drawn_in_software(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_ACCELERATED) == 0)
        return true;
    const std::string_view name = info.name;
    if (name.find("opengl") == std::string_view::npos)
        return name == "software";
    using get_string = const unsigned char* (*)(unsigned);
    constexpr unsigned gl_renderer = 0x1F01;
    const auto gl_get_string = reinterpret_cast<get_string>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* gl_name = gl_get_string != nullptr ? gl_get_string(gl_renderer) : nullptr;
    if (gl_name == nullptr)
        return true;
    const std::string_view driver = reinterpret_cast<const char*>(gl_name);
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (driver.find(software) != std::string_view::npos)
            return true;
    }
    return false;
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

sdl_window* watching = nullptr; // the window whose connection the X handlers watch

} // namespace

extern "C" advert_window* qv_make_advert_window()
{
    return new sdl_window;
}
static_assert(std::is_same_v<decltype(&qv_make_advert_window), make_advert_window_fn>);

sdl_window::sdl_window()
{
    static const vga_frame black_frame{};
    static const palette_colors black_palette{};
    latest_ = &black_frame;
    latest_palette_ = &black_palette;
}

sdl_window::~sdl_window()
{
    close();
}

bool sdl_window::open()
{
    if (is_open())
        return true;
    const std::string drivers = sdl_host::visible_drivers();
    if (drivers.empty())
        return false;
    const quiet_stderr quiet;
    SDL_LogSetOutputFunction(drop_message, nullptr);
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    // The break keys belong to the terminal's handling, not to SDL's quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a GPU the window's own pixels are the cheapest way to the screen.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    display_x::take_handlers(connection_lost);
    const auto [width, height] = first_size();
    // Hidden until presentation is set up, since a GL renderer may make SDL create the window anew.
    window_ = SDL_CreateWindow("bbsadvert", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr || (!use_gpu_renderer() && SDL_GetWindowSurface(window_) == nullptr)) {
        close();
        return false;
    }
    SDL_ShowWindow(window_);
    SDL_SysWMinfo system;
    SDL_VERSION(&system.version);
    if (SDL_GetWindowWMInfo(window_, &system) == SDL_TRUE && system.subsystem == SDL_SYSWM_X11) {
        x11_display_ = system.info.x11.display;
        x11_connection_ = ConnectionNumber(system.info.x11.display);
        watching = this;
        display_x::watch(system.info.x11.window);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    return true;
}

// From inside Xlib: the window is gone with its connection, which is a close, ended here.
void sdl_window::connection_lost()
{
    if (watching != nullptr) // else still opening
        watching->forget_window();
    runtime::end_program(0);
}

bool sdl_window::use_gpu_renderer()
{
    // A renderer asked for by name (SDL_RENDER_DRIVER) is taken as it is.
    const bool asked_for = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (!asked_for && !machine_has_gpu())
        return false;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr)
        return false;
    if (!asked_for && drawn_in_software(renderer_)) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        return false;
    }
    frame_texture_ = SDL_CreateTexture(
        renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screen_width, screen_height);
    if (frame_texture_ == nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        return false;
    }
    SDL_SetTextureScaleMode(frame_texture_, SDL_ScaleModeNearest);
    SDL_RendererInfo info;
    at_refresh_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    SDL_DisplayMode mode;
    const int hertz = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    refresh_period_ = std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(1.0 / hertz));
    return true;
}

void sdl_window::close()
{
    if (window_ == nullptr && (display_x::window_gone() || SDL_WasInit(SDL_INIT_VIDEO) == 0))
        return;
    const quiet_stderr quiet;
    display_x::close_guarded(
        [](void* context) {
            auto& self = *static_cast<sdl_window*>(context);
            if (self.prescaled_ != nullptr)
                SDL_DestroyTexture(self.prescaled_);
            if (self.frame_texture_ != nullptr)
                SDL_DestroyTexture(self.frame_texture_);
            if (self.renderer_ != nullptr)
                SDL_DestroyRenderer(self.renderer_);
            if (self.window_ != nullptr)
                SDL_DestroyWindow(self.window_);
            if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
                SDL_Quit(); // also SDL's D-Bus connection
        },
        this);
    forget_window();
}

void sdl_window::forget_window()
{
    if (watching == this)
        watching = nullptr;
    prescaled_ = nullptr;
    frame_texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    x11_connection_ = -1;
    x11_display_ = nullptr;
    at_refresh_ = false;
    picture_ = window_picture{};
}

bool sdl_window::shown_on_screen() const
{
    return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

void sdl_window::show(const vga_frame& frame, const palette_colors& palette)
{
    latest_ = &frame;
    latest_palette_ = &palette;
    latest_presented_ = false;
    if (!at_refresh_)
        present_latest();
}

void sdl_window::present_latest()
{
    if (!shown_on_screen()) {
        picture_.forget(); // what the window shows when it comes back is not known
        return;
    }
    if (renderer_ != nullptr) {
        draw_with_renderer();
    } else {
        draw_on_surface();
    }
    latest_presented_ = true;
}

void sdl_window::draw_on_surface()
{
    SDL_Surface* surface = SDL_GetWindowSurface(window_); // renewed by SDL after a resize
    if (surface == nullptr || surface->format->BytesPerPixel != 4)
        return;
    if (surface->w != picture_.width() || surface->h != picture_.height())
        picture_.lay_out(surface->w, surface->h);
    const SDL_PixelFormat& format = *surface->format;
    const std::vector<window_rect>& changed
        = picture_.update(*latest_, *latest_palette_, {format.Rshift, format.Gshift, format.Bshift, format.Amask},
            static_cast<std::uint32_t*>(surface->pixels), surface->pitch / 4);
    if (changed.empty())
        return;
    sent_.clear();
    for (const window_rect& r : changed)
        sent_.push_back({r.x, r.y, r.width, r.height});
    SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size()));
}

void sdl_window::draw_with_renderer()
{
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0)
        return;
    if (width != picture_.width() || height != picture_.height()
        || (prescaled_ == nullptr && SDL_RenderTargetSupported(renderer_))) {
        picture_.lay_out(width, height);
        if (prescaled_ != nullptr)
            SDL_DestroyTexture(prescaled_);
        const int across = std::max(1, picture_.x_axis().target_size() / screen_width);
        const int down = std::max(1, picture_.y_axis().target_size() / screen_height);
        prescaled_ = SDL_CreateTexture(
            renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, across * screen_width, down * screen_height);
        if (prescaled_ != nullptr)
            SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame_texture_, nullptr, &pixels, &pitch) != 0)
        return;
    std::array<std::uint32_t, 256> argb;
    for (int i = 0; i < 256; ++i)
        argb[i] = 0xFF000000u | pc::shown_rgb((*latest_palette_)[i]);
    for (int y = 0; y < screen_height; ++y) {
        auto* row
            = reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
        for (int x = 0; x < screen_width; ++x)
            row[x] = argb[(*latest_)[pixel_offset(x, y)]];
    }
    SDL_UnlockTexture(frame_texture_);
    const window_rect shown = picture_.picture();
    const SDL_Rect picture{shown.x, shown.y, shown.width, shown.height};
    SDL_Texture* scaled = frame_texture_;
    if (prescaled_ != nullptr && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
        SDL_RenderCopy(renderer_, frame_texture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        scaled = prescaled_;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, scaled, nullptr, &picture);
    SDL_RenderPresent(renderer_);
}

void sdl_window::handle_events_until(steady_clock::time_point deadline)
{
    using namespace std::chrono;
    for (;;) {
        // A refresh that falls before the deadline shows the latest frame; the present waits for it.
        if (at_refresh_ && !latest_presented_ && shown_on_screen()
            && last_refresh_ + refresh_period_ - milliseconds(2) <= deadline) {
            present_latest();
            last_refresh_ = steady_clock::now();
        }
        const auto left = deadline - steady_clock::now();
        if (left <= steady_clock::duration::zero()) {
            // Also what Xlib read while presenting, which the socket no longer shows. On X,
            // asking SDL costs a round of reads on the socket at every retrace: only when
            // something waits.
            if (x11_display_ == nullptr || XEventsQueued(static_cast<Display*>(x11_display_), QueuedAlready) > 0
                || SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
                handle_pending_events();
            return;
        }
        // Rounded up, so the wait never turns into spinning on a zero timeout.
        const int timeout = static_cast<int>(ceil<milliseconds>(left).count());
        if (x11_connection_ != -1) {
            // Waiting on the connection itself: SDL's own wait would send itself a wake-up
            // through a second connection, which the X server may take after the window is
            // destroyed, and Xlib then ends the program over the error.
            pollfd connection{x11_connection_, POLLIN, 0};
            if (poll(&connection, 1, timeout) == 1)
                handle_pending_events();
        } else {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, timeout) != 0)
                handle(event);
        }
    }
}

void sdl_window::handle_pending_events()
{
    SDL_Event event;
    while (!display_x::window_gone() && SDL_PollEvent(&event) != 0)
        handle(event);
    // Destroyed by another client: a close, and nothing more to ask of SDL about it.
    if (display_x::window_gone()) {
        forget_window();
        throw window_closed{};
    }
}

void sdl_window::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        throw window_closed{};
    case SDL_SYSWMEVENT:
        if (event.syswm.msg->subsystem == SDL_SYSWM_X11)
            display_x::note_event(&event.syswm.msg->msg.x11.event);
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        picture_.forget();
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            throw window_closed{};
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
            // Drawn whole again: at once on the retrace clock, at the next refresh otherwise.
            picture_.forget();
            latest_presented_ = false;
            if (!at_refresh_)
                present_latest();
            break;
        default:
            break;
        }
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
