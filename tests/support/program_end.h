#pragma once
// A program's end in a test: the process host throws it instead of ending the test's process.

#include <string>
#include <string_view>

#include "platform/runtime/runtime.h"

struct program_end {
    int code;
};

// Keeps what the program writes at its end, and ends it by throwing program_end.
class recording_process_host : public runtime::process_host {
public:
    std::string output;

    void write_output(std::string_view text) override { output += text; }
    [[noreturn]] void exit_program(uint8_t code) override { throw program_end{code}; }
};

// The exit code when run ends the program, else -1.
template <typename F> int exit_code_of(F run)
{
    try {
        run();
    } catch (const program_end& end) {
        return end.code;
    }
    return -1;
}
