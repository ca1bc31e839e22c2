#pragma once
// SDL's key events as PC keyboard buffer entries.

#include "platform/console/console_host.h"

#include <SDL.h>

#include <optional>
#include <string_view>
#include <vector>

// The entry of a pressed key; nothing for a key that brings a character (its text event gives the
// entry) or that the PC keyboard has no entry for. Ctrl-C and Ctrl-Break give the Ctrl-Break entry.
std::optional<key_entry> entry_of_key(SDL_Keycode key, SDL_Scancode scancode, uint16_t modifiers);

// The entries of typed text, given the modifiers held: with Ctrl or the left Alt the key event has given
// the entry already.
std::vector<key_entry> entries_of_text(std::string_view utf8, uint16_t modifiers);
