// The emulator that runs DOS programs: one session runs a list of them in one emulated machine,
// with drive C: mounted at the DOS layer's root and the DOS layer's current directory, quiet, with
// a configuration of its own and its output in a log file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_host.h"

struct emulated_program {
    std::string_view dos_path; // as the caller gave it
    std::string_view tail;
};

// 0 when the emulator's shell can start the program by this path, else DOS's number: 3 or 2 for a
// name DOS cannot hold (more than 8 characters and an extension of 3) on the way or at the end,
// 11 for a program whose name does not end in .com or .exe.
uint16_t emulator_start_error(std::string_view dos_path);

// A session, ready to run: what the emulator is given (its configuration, the folder of drive C:
// and its log, "quorvantile08/dosbox.log" in the user's state folder, $XDG_STATE_HOME, else
// ~/.local/state, or /dev/null when there is none) stays open until it is destroyed. Every step goes
// through the host.
class emulator_session {
public:
    emulator_session(dos_host& host, dos::display_adapter adapter, std::span<const emulated_program> programs);
    ~emulator_session();
    emulator_session(const emulator_session&) = delete;
    emulator_session& operator=(const emulator_session&) = delete;

    // 0 when the session can run, else the DOS number each of its programs gets.
    uint16_t error() const { return error_; }
    // What the emulator command is given.
    const std::vector<std::string>& arguments() const { return arguments_; }
    // Its output, the descriptors it keeps and the "NAME=value" entries it needs on top of the
    // program's environment.
    const dos_host::child_setup& setup() const { return setup_; }

private:
    dos_host& host_;
    uint16_t error_ = 0;
    std::vector<std::string> arguments_;
    dos_host::child_setup setup_;
};
