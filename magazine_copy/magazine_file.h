#pragma once
// What a file handed to the launcher holds, told by its first bytes, and the names of its members.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace magazine {

enum class file_format { unknown, fat, zip, lha, rar, seven_zip, cab, arj };

struct detection {
    file_format format = file_format::unknown;
    // For a FAT image, the bytes its boot sector says the volume spans; a shorter file is truncated.
    uint64_t volume_bytes = 0;
};

// The bytes read to tell a file's format: more than any signature or boot sector needs.
inline constexpr size_t detection_head_bytes = 4096;

// Tells a FAT12/FAT16 floppy or disk image by its boot sector, and an archive by its signature; the
// file's name plays no part.
detection detect_format(std::span<const uint8_t> head);

enum class name_problem { none, empty, absolute, parent, bad_character };

struct member_name {
    std::vector<std::string> parts; // the folders and the leaf, none empty, "." or ".."
    name_problem problem = name_problem::none;
};

// The parts of a path between separators, with empty ones and "." left out.
std::vector<std::string_view> path_parts(std::string_view path, std::string_view separators);

// A member's stored name as a path below the copy's folder: '/' and the DOS '\' both separate, "."
// and empty parts drop out; a leading separator or drive, a "..", and control characters are refused.
member_name split_member_name(std::string_view name);

// The form two names are compared in when case is ignored, as DOS does for its letters.
std::string folded(std::string_view name);

} // namespace magazine
