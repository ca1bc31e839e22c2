#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

// The drive and directory current before a launch; empty when nothing was launched.
extern std::string saved_dir;

// Runs the reader programs of one menu choice from the data directory below the current one, a
// DOS reader on an emulated machine with the choice's display adapter. Fills saved_dir with the
// drive and directory to return to; does not change back itself.
void launch_reader(dos::display_adapter adapter, std::span<const std::string_view> reader_programs);
