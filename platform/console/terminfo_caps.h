#pragma once

#include "platform/console/key_decoder.h"

#include <string>
#include <vector>

struct terminal_caps {
    std::vector<key_sequence> keys;
    std::string bell_bytes = "\a";
};

// What the terminfo entry of term (nullptr: $TERM) says about the terminal on fd; xterm's values where it
// says nothing.
terminal_caps read_terminfo(const char* term, int fd);
