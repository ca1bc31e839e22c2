// Program start and end: the break handling, the console's hooks and the error stop.
#include <cstdio>
#include <cstdlib>

#include "platform/dos/console_hooks.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_host.h"

// Start of the program's image, placed by the linker.
extern "C" const char __executable_start;

namespace dos {

namespace {

console_hooks hooks;

// "SSSS:OOOO" of a code address counted from the start of the image, in 64 KiB segments.
std::string location_of(const void* code)
{
    const auto offset = static_cast<unsigned long>(static_cast<const char*>(code) - &__executable_start);
    char text[16];
    std::snprintf(text, sizeof text, "%04lX:%04lX", (offset >> 16) & 0xFFFF, offset & 0xFFFF);
    return text;
}

[[noreturn]] void end_program(uint8_t exit_code, const std::string& error_line)
{
    dos_host& host = current_dos_host();
    const bool broken = hooks.at_end && hooks.at_end();
    host.flush_output();
    host.give_back_break();
    // A break pending at the end wins over the error and is not reported.
    if (broken)
        host.exit_program(255);
    if (!error_line.empty())
        host.write_output(error_line);
    host.exit_program(exit_code);
    // A virtual call does not carry its noreturn promise to the compiler.
    std::abort();
}

[[noreturn]] void stop_at(uint16_t code, const void* location)
{
    char number[8];
    std::snprintf(number, sizeof number, "%03u", static_cast<unsigned>(code));
    end_program(
        static_cast<uint8_t>(code), "Runtime error " + std::string(number) + " at " + location_of(location) + ".\r\n");
}

} // namespace

const console_hooks& registered_console_hooks()
{
    return hooks;
}

void set_console_hooks(console_hooks new_hooks)
{
    hooks = std::move(new_hooks);
}

void start()
{
    current_dos_host().take_over_break();
}

bool break_requested()
{
    return current_dos_host().break_requested();
}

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
    end_program(exit_code, {});
}

} // namespace dos
