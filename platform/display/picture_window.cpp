#include "platform/display/picture_window.h"

#include "platform/display/visible_drivers.h"
#include "platform/display/x_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace display {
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

// The largest whole multiple of the base size that leaves a tenth of the desktop free; on a smaller
// desktop the 4:3 picture that does.
rect first_size(const window_options& options)
{
    SDL_Rect usable{0, 0, 1280, 1024};
    SDL_GetDisplayUsableBounds(0, &usable);
    const int room_width = usable.w * 9 / 10;
    const int room_height = usable.h * 9 / 10;
    const int multiple = std::min(room_width / options.base_width, room_height / options.base_height);
    const int position = options.centred ? SDL_WINDOWPOS_CENTERED : SDL_WINDOWPOS_UNDEFINED;
    if (multiple >= 1)
        return {position, position, options.base_width * multiple, options.base_height * multiple};
    const int width = std::max(160, std::min(room_width, room_height * 4 / 3));
    return {position, position, width, width * 3 / 4};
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

picture_window* watching = nullptr; // the window whose connection the X handlers watch
void (*on_lost)() = nullptr; // its owner's end, also while the window is being made

} // namespace

picture_window::picture_window(const window_options& options)
    : options_(options)
    , shown_(options.scaling)
{
}

std::unique_ptr<picture_window> picture_window::open(const window_options& options)
{
    const std::string drivers = sdl_host::visible_drivers();
    if (drivers.empty())
        return nullptr;
    auto window = std::make_unique<picture_window>(options);
    if (!window->create())
        return nullptr;
    return window;
}

bool picture_window::create()
{
    const quiet_stderr quiet;
    SDL_LogSetOutputFunction(drop_message, nullptr);
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, sdl_host::visible_drivers().c_str(), SDL_HINT_OVERRIDE);
    // Signals belong to the runtime; a break reaches the program through it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Window pixels written directly: without a GPU the GL path costs several times the CPU.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    on_lost = options_.lost;
    display_x::take_handlers(connection_lost);
    const rect place = options_.place.value_or(first_size(options_));
    // Hidden until presentation is set up where a GL renderer may make SDL create the window anew.
    // Without one it is shown at once: a window shown later is drawn anew once shown, which costs the
    // menu's first frame a few milliseconds.
    const Uint32 hidden = options_.may_use_renderer ? SDL_WINDOW_HIDDEN : 0;
    window_ = SDL_CreateWindow(options_.title.c_str(), place.x, place.y, place.width, place.height,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | hidden);
    if (window_ == nullptr || (!use_renderer() && SDL_GetWindowSurface(window_) == nullptr)) {
        close();
        return false;
    }
    if (options_.minimum_width > 0)
        SDL_SetWindowMinimumSize(window_, options_.minimum_width, options_.minimum_height);
    SDL_ShowWindow(window_);
    SDL_SysWMinfo system;
    SDL_VERSION(&system.version);
    if (SDL_GetWindowWMInfo(window_, &system) == SDL_TRUE && system.subsystem == SDL_SYSWM_X11) {
        x11_display_ = system.info.x11.display;
        connection_ = ConnectionNumber(system.info.x11.display);
        watching = this;
        display_x::watch(system.info.x11.window);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    return true;
}

picture_window::~picture_window()
{
    close();
}

// From inside Xlib: the window is gone with its connection.
void picture_window::connection_lost()
{
    if (watching != nullptr) // else still opening
        watching->forget_window();
    if (on_lost != nullptr)
        on_lost();
}

bool picture_window::use_renderer()
{
    if (!options_.may_use_renderer)
        return false;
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
    SDL_RendererInfo info;
    at_refresh_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    SDL_DisplayMode mode;
    const int hertz = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    refresh_period_ = std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(1.0 / hertz));
    return true;
}

void picture_window::close()
{
    if (window_ == nullptr && (display_x::window_gone() || SDL_WasInit(SDL_INIT_VIDEO) == 0))
        return;
    const quiet_stderr quiet;
    display_x::close_guarded(
        [](void* context) {
            auto& self = *static_cast<picture_window*>(context);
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

void picture_window::forget_window()
{
    if (watching == this)
        watching = nullptr;
    prescaled_ = nullptr;
    frame_texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    connection_ = -1;
    x11_display_ = nullptr;
    at_refresh_ = false;
    shown_ = shown_picture(options_.scaling);
}

bool picture_window::shown_on_screen() const
{
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

void picture_window::present(const indexed_picture& picture)
{
    if (!shown_on_screen()) {
        shown_.forget(); // what the window shows when it comes back is not known
        return;
    }
    if (renderer_ != nullptr)
        present_with_renderer(picture);
    else
        present_on_surface(picture);
}

void picture_window::present_on_surface(const indexed_picture& picture)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window_); // renewed by SDL after a resize
    if (surface == nullptr)
        return;
    if (surface->w != shown_.width() || surface->h != shown_.height())
        shown_.lay_out(surface->w, surface->h, picture.width, picture.height);
    const SDL_PixelFormat& format = *surface->format;
    const bool direct = format.BytesPerPixel == 4;
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    std::uint32_t* pixels = static_cast<std::uint32_t*>(surface->pixels);
    int pitch = surface->pitch / 4;
    pixel_format shifts{format.Rshift, format.Gshift, format.Bshift, format.Amask};
    if (!direct) {
        // Drawn as 32-bit pixels beside, and converted where sent.
        staging_.resize(static_cast<std::size_t>(surface->w) * surface->h);
        pixels = staging_.data();
        pitch = surface->w;
        shifts = {16, 8, 0, 0xFF000000u};
    }
    const std::vector<rect>& changed = shown_.update(picture, shifts, pixels, pitch);
    if (!direct) {
        for (const rect& r : changed)
            SDL_ConvertPixels(r.width, r.height, SDL_PIXELFORMAT_ARGB8888,
                pixels + static_cast<std::ptrdiff_t>(r.y) * pitch + r.x, pitch * 4, format.format,
                static_cast<std::uint8_t*>(surface->pixels) + r.y * surface->pitch + r.x * format.BytesPerPixel,
                surface->pitch);
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    if (changed.empty())
        return;
    static_assert(sizeof(rect) == sizeof(SDL_Rect) && offsetof(rect, width) == offsetof(SDL_Rect, w));
    SDL_UpdateWindowSurfaceRects(
        window_, reinterpret_cast<const SDL_Rect*>(changed.data()), static_cast<int>(changed.size()));
}

void picture_window::present_with_renderer(const indexed_picture& picture)
{
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0)
        return;
    if (frame_texture_ == nullptr) {
        frame_texture_ = SDL_CreateTexture(
            renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, picture.width, picture.height);
        if (frame_texture_ == nullptr)
            return;
        SDL_SetTextureScaleMode(frame_texture_, SDL_ScaleModeNearest);
    }
    if (width != shown_.width() || height != shown_.height()
        || (prescaled_ == nullptr && SDL_RenderTargetSupported(renderer_))) {
        shown_.lay_out(width, height, picture.width, picture.height);
        if (prescaled_ != nullptr)
            SDL_DestroyTexture(prescaled_);
        const int across = std::max(1, shown_.x_axis().target_size() / picture.width);
        const int down = std::max(1, shown_.y_axis().target_size() / picture.height);
        prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
            across * picture.width, down * picture.height);
        if (prescaled_ != nullptr)
            SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame_texture_, nullptr, &pixels, &pitch) != 0)
        return;
    converted_.resize(picture.colors->size());
    for (std::size_t i = 0; i < converted_.size(); ++i)
        converted_[i] = 0xFF000000u | (*picture.colors)[i];
    for (int y = 0; y < picture.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(
            static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
        const std::uint8_t* source = picture.pixels + static_cast<std::ptrdiff_t>(y) * picture.width;
        for (int x = 0; x < picture.width; ++x)
            row[x] = converted_[source[x]];
    }
    SDL_UnlockTexture(frame_texture_);
    const rect shown = shown_.picture();
    const SDL_Rect target{shown.x, shown.y, shown.width, shown.height};
    SDL_Texture* scaled = frame_texture_;
    if (prescaled_ != nullptr && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
        SDL_RenderCopy(renderer_, frame_texture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        scaled = prescaled_;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, scaled, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

void picture_window::pump(const std::function<void(const SDL_Event&)>& other, const std::function<void()>& closed)
{
    if (window_ == nullptr)
        return;
    SDL_Event event;
    while (!display_x::window_gone() && SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_QUIT:
            closed();
            break;
        case SDL_SYSWMEVENT:
            if (event.syswm.msg->subsystem == SDL_SYSWM_X11)
                display_x::note_event(&event.syswm.msg->msg.x11.event);
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            shown_.forget();
            exposed_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                closed();
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
                shown_.forget();
                exposed_ = true;
                break;
            default:
                other(event);
                break;
            }
            break;
        default:
            other(event);
            break;
        }
    }
    // Destroyed by another client: a close, and nothing more to ask of SDL about it.
    if (display_x::window_gone()) {
        forget_window();
        closed();
    }
}

bool picture_window::events_waiting() const
{
    if (window_ == nullptr)
        return false;
    return x11_display_ == nullptr || XEventsQueued(static_cast<Display*>(x11_display_), QueuedAlready) > 0
        || SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

bool picture_window::wait_for_events(int timeout_ms, int also) const
{
    if (window_ != nullptr && connection_ == -1)
        return SDL_WaitEventTimeout(nullptr, timeout_ms) != 0;
    // On X, the connection itself: SDL's own wait would send itself a wake-up through a second
    // connection, which the X server may take after the window is destroyed, and Xlib then ends the
    // program over the error. A window already gone waits for `also` alone (poll passes over -1).
    pollfd waits[2] = {{connection_, POLLIN, 0}, {also, POLLIN, 0}};
    return poll(waits, 2, timeout_ms) > 0;
}

void picture_window::bell()
{
    if (x11_display_ == nullptr)
        return;
    XBell(static_cast<Display*>(x11_display_), 0);
    XFlush(static_cast<Display*>(x11_display_));
}

} // namespace display
