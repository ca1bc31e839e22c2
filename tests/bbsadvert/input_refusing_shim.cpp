// Preloaded into bbsadvert by a test: the terminal refuses to take bytes back into its input, as
// Linux does where dev.tty.legacy_tiocsti is 0. Every other ioctl goes through.

#include <dlfcn.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdarg>

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (request == TIOCSTI) {
        errno = EIO;
        return -1;
    }
    using ioctl_fn = int (*)(int, unsigned long, void*);
    static const auto next = reinterpret_cast<ioctl_fn>(dlsym(RTLD_NEXT, "ioctl"));
    return next(fd, request, argument);
}
