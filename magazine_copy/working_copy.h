#pragma once
// The working copy of a magazine's image or archive: one folder per content in the user's data folder,
// made once, whole or not at all, and used by every later start.

#include "magazine_copy/magazine_file.h"
#include "magazine_copy/member_tree.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace magazine {

// $XDG_DATA_HOME/quorvantile08, or ~/.local/share/quorvantile08 where XDG_DATA_HOME is unset or relative.
std::filesystem::path copies_folder();

// The first 12 hexadecimal digits of the SHA-256 of the open file's bytes.
std::string short_content_hash(int file);

// NAME-HASH: the file's name without its extension, kept to letters, digits and "._+-".
std::string copy_name(std::string_view file_name, std::string_view hash);

// Fills an empty folder (open) with the magazine; throws refusal.
using unpacker = std::function<void(int folder)>;

// The copy's folder below `copies`, made first when it is missing or `fresh` is asked for. It is unpacked
// into a hidden folder beside it, written through to the disk and renamed into place, so a copy is never
// seen half made; a fresh copy changes places with the old one in one step.
std::filesystem::path ensure_copy(
    const std::filesystem::path& copies, const std::string& name, bool fresh, const unpacker& unpack);

// Where the magazine's programs start: the copy, or its one folder when the copy holds only that and
// no magazine of its own (no qv_data or 1.dat).
std::filesystem::path start_folder(const std::filesystem::path& copy);

} // namespace magazine
