// Preloaded into bbsadvert by the window tests: counts the window's presentations, and stops the
// process after each while a flag file exists, so a test can read the window frame by frame.
//
// QV_PRESENTATION_COUNTER=<file>   the count, as a 64-bit number at the file's start, followed by
//                                  the rectangles and the pixels sent to the window's surface
// QV_STOP_AFTER_PRESENTATION=<file> raise SIGSTOP after every presentation while <file> exists

#include <SDL.h>
#include <SDL_syswm.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

struct counts {
    std::atomic<std::uint64_t> presentations;
    std::atomic<std::uint64_t> rects;
    std::atomic<std::uint64_t> pixels;
};

counts* counter()
{
    static counts* const mapped = []() -> counts* {
        const char* path = std::getenv("QV_PRESENTATION_COUNTER");
        if (path == nullptr)
            return nullptr;
        const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd == -1)
            return nullptr;
        void* memory = ftruncate(fd, sizeof(counts)) == 0
            ? mmap(nullptr, sizeof(counts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
            : MAP_FAILED;
        close(fd);
        return memory == MAP_FAILED ? nullptr : static_cast<counts*>(memory);
    }();
    return mapped;
}

void presented(std::uint64_t rects = 0, std::uint64_t pixels = 0)
{
    if (auto* count = counter()) {
        count->presentations.fetch_add(1);
        count->rects.fetch_add(rects);
        count->pixels.fetch_add(pixels);
    }
    const char* flag = std::getenv("QV_STOP_AFTER_PRESENTATION");
    if (flag != nullptr && access(flag, F_OK) == 0)
        raise(SIGSTOP);
}

template <typename Function> Function* next_definition(const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

void SDL_RenderPresent(SDL_Renderer* renderer)
{
    static auto* const real = next_definition<void(SDL_Renderer*)>("SDL_RenderPresent");
    real(renderer);
    // A GL driver may leave the picture in the connection's buffer: the X server has it before the stop.
    SDL_SysWMinfo system;
    SDL_VERSION(&system.version);
    if (SDL_GetWindowWMInfo(SDL_RenderGetWindow(renderer), &system) == SDL_TRUE && system.subsystem == SDL_SYSWM_X11)
        XSync(system.info.x11.display, False);
    presented();
}

int SDL_UpdateWindowSurface(SDL_Window* window)
{
    static auto* const real = next_definition<int(SDL_Window*)>("SDL_UpdateWindowSurface");
    const int result = real(window);
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(window, &width, &height);
    presented(1, static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height));
    return result;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count)
{
    static auto* const real = next_definition<int(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    const int result = real(window, rects, count);
    std::uint64_t pixels = 0;
    for (int i = 0; i < count; ++i)
        pixels += static_cast<std::uint64_t>(rects[i].w) * static_cast<std::uint64_t>(rects[i].h);
    presented(static_cast<std::uint64_t>(count), pixels);
    return result;
}

} // extern "C"
