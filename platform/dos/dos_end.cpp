// The program's end as DOS has it: the exit code, and the error stop's line.
#include <cstdio>
#include <string>

#include "platform/dos/dos.h"
#include "platform/runtime/runtime.h"

// Start of the program's image, placed by the linker.
extern "C" const char __executable_start;

namespace dos {

namespace {

// "SSSS:OOOO" of a code address counted from the start of the image, in 64 KiB segments.
std::string location_of(const void* code)
{
    const auto offset = static_cast<unsigned long>(static_cast<const char*>(code) - &__executable_start);
    char text[16];
    std::snprintf(text, sizeof text, "%04lX:%04lX", (offset >> 16) & 0xFFFF, offset & 0xFFFF);
    return text;
}

[[noreturn]] void stop_at(uint16_t code, const void* location)
{
    char number[8];
    std::snprintf(number, sizeof number, "%03u", static_cast<unsigned>(code));
    runtime::end_program(
        static_cast<uint8_t>(code), "Runtime error " + std::string(number) + " at " + location_of(location) + ".\r\n");
}

} // namespace

// Not inlined, so the location is the caller's.
[[gnu::noinline]] void check_io()
{
    if (pending_io_error() != 0)
        stop_at(pending_io_error(), __builtin_return_address(0));
}

[[gnu::noinline]] void io_error_stop(uint16_t code)
{
    stop_at(code, __builtin_return_address(0));
}

void terminate_program(uint8_t exit_code)
{
    runtime::end_program(exit_code);
}

} // namespace dos
