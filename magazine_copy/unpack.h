#pragma once
// Unpacking a magazine's file into an empty folder, each format through a kept library or program.

#include "magazine_copy/magazine_file.h"
#include "magazine_copy/member_tree.h"

namespace magazine {

// file: the original, open for reading only; folder: the empty folder, open. Throws refusal.
void unpack(int file, file_format format, int folder, const copy_limits& limits, const warning_sink& warn);

// Archives through libarchive, names without a Unicode mark read as code page 437.
void unpack_archive(int file, file_format format, member_tree& tree);
// FAT images through mtools' mdir and mcopy, ARJ archives through arj: each writes the tree itself.
void unpack_fat_image(int file, int folder, const copy_limits& limits);
void unpack_arj(int file, int folder, const copy_limits& limits);

} // namespace magazine
