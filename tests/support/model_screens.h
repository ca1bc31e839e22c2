#pragma once
// The screens of install's console model, run over a fake host, for the pictures the window must show.

#include "platform/console/console_host.h"

#include <vector>

// The screen at the first wait (for a key, for key_pressed or in a delay) after the keys are used up.
text_screen install_screen_after(const std::vector<key_entry>& keys);
