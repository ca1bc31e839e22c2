/*
 * Tells what a file is from its leading bytes and turns stored member names into checked relative
 * paths. Detection tries the FAT boot sector first, by the plausibility of its fields, and then
 * fixed archive signatures; no match gives the unknown format. Name splitting reports a problem in
 * its result instead of throwing, and leaves the reaction to the caller. Everything here works on
 * memory passed in and keeps no state.
 */
#include "magazine_copy/magazine_file.h"

#include <algorithm>
#include <array>

namespace magazine {
namespace {

// The caller must make sure that at + 1 lies inside the span. The low byte comes first: 00 02
// gives 0x0200, which is 512.
uint16_t le16(std::span<const uint8_t> b, size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

uint32_t le32(std::span<const uint8_t> b, size_t at)
{
    return static_cast<uint32_t>(le16(b, at)) | static_cast<uint32_t>(le16(b, at + 2)) << 16;
}

bool starts_with(std::span<const uint8_t> head, std::string_view signature)
{
    return head.size() >= signature.size()
        && std::equal(signature.begin(), signature.end(), head.begin(),
            [](char s, uint8_t b) { return static_cast<uint8_t>(s) == b; });
}

bool power_of_two(uint32_t n)
{
    // A power of two has a single bit set, which n - 1 clears: 8 & 7 is 0, but 6 & 5 is 4. Zero is
    // excluded because the cluster size is used as a divisor.
    return n != 0 && (n & (n - 1)) == 0;
}

// A boot sector with a BIOS parameter block of FAT12 or FAT16. DOS 2 and 3 disks carry no 0x55AA
// mark, so it is not asked for; whether the FAT itself agrees is for mtools to say.
std::optional<uint64_t> fat_volume_bytes(std::span<const uint8_t> head)
{
    // The size test covers every fixed offset read below. The first byte has to be one of the two
    // x86 jump opcodes that boot sectors start with.
    if (head.size() < 512 || (head[0] != 0xEB && head[0] != 0xE9))
        return std::nullopt;
    const uint32_t sector = le16(head, 11);
    const uint32_t per_cluster = head[13];
    const uint32_t reserved = le16(head, 14);
    const uint32_t fats = head[16];
    const uint32_t root_entries = le16(head, 17);
    // The 16-bit sector count is 0 when the volume is too large for it, and the 32-bit field at
    // offset 32 holds the count instead.
    const uint32_t total = le16(head, 19) != 0 ? le16(head, 19) : le32(head, 32);
    const uint8_t media = head[21];
    const uint32_t per_fat = le16(head, 22);
    if (sector < 512 || sector > 4096 || !power_of_two(sector) || !power_of_two(per_cluster) || reserved == 0
        || fats == 0 || fats > 2 || root_entries == 0 || total == 0 || per_fat == 0 || (media != 0xF0 && media < 0xF8))
        return std::nullopt;
    // Rounded up to whole sectors. On a 1.44 MB floppy 224 entries of 32 bytes fill 14 sectors of
    // 512; with 1 reserved sector and two FATs of 9, meta is 33. Of 2880 sectors 2847 remain as
    // clusters, and the result is 1474560 bytes.
    const uint64_t root_sectors = (uint64_t{root_entries} * 32 + sector - 1) / sector;
    const uint64_t meta = reserved + uint64_t{fats} * per_fat + root_sectors;
    // Checked before the subtraction below, which is unsigned and would wrap.
    if (meta >= total)
        return std::nullopt;
    const uint64_t clusters = (total - meta) / per_cluster;
    // From 65525 clusters on, a volume counts as FAT32.
    if (clusters == 0 || clusters >= 65525)
        return std::nullopt;
    return uint64_t{total} * sector;
}

} // namespace

detection detect_format(std::span<const uint8_t> head)
{
    // Of the signatures below, only LHA's leaves the first byte free enough to be a jump opcode as
    // well; such a file is FAT only if all the boot sector fields fit too.
    if (const std::optional<uint64_t> bytes = fat_volume_bytes(head))
        return {file_format::fat, *bytes};
    using namespace std::string_view_literals;
    if (starts_with(head, "PK\x03\x04"sv) || starts_with(head, "PK\x05\x06"sv) || starts_with(head, "PK\x07\x08"sv))
        return {file_format::zip};
    // The sv suffix keeps the zero bytes inside the literals; as plain C strings they would end at
    // the first one and match less.
    if (starts_with(head, "Rar!\x1a\x07\x00"sv) || starts_with(head, "Rar!\x1a\x07\x01\x00"sv))
        return {file_format::rar};
    if (starts_with(head, "7z\xbc\xaf\x27\x1c"sv))
        return {file_format::seven_zip};
    if (starts_with(head, "MSCF\0\0\0\0"sv))
        return {file_format::cab};
    // ARJ: the main header's mark and a header size within the format's limit.
    if (starts_with(head, "\x60\xea"sv) && head.size() >= 4 && le16(head, 2) > 0 && le16(head, 2) <= 2600)
        return {file_format::arj};
    // LHA: a header size, then the method such as -lh5- or -lzs-.
    if (head.size() >= 7 && head[0] != 0 && head[2] == '-' && head[3] == 'l' && (head[4] == 'h' || head[4] == 'z')
        && head[6] == '-')
        return {file_format::lha};
    return {};
}

std::vector<std::string_view> path_parts(std::string_view path, std::string_view separators)
{
    std::vector<std::string_view> parts;
    // Each round starts just past the last separator, and with none left end is the path's size,
    // so start passes it and the loop ends. "A//B/" gives "A" and "B". The parts are views into
    // path, which must outlive them.
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find_first_of(separators, start), path.size());
        const std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (!part.empty() && part != ".")
            parts.push_back(part);
    }
    return parts;
}

// On a problem the parts gathered so far stay in the result, so callers have to look at problem
// before using them.
member_name split_member_name(std::string_view name)
{
    member_name result;
    if (name.starts_with('/') || name.starts_with('\\')) {
        result.problem = name_problem::absolute;
        return result;
    }
    for (const std::string_view part : path_parts(name, "/\\")) {
        // Refused wherever it stands, even in "A/../B", which would not leave the folder.
        if (part == "..") {
            result.problem = name_problem::parent;
            return result;
        }
        // A drive, as in "C:AUTOEXEC.BAT", even after "./".
        if (result.parts.empty() && part.size() >= 2 && part[1] == ':') {
            result.problem = name_problem::absolute;
            return result;
        }
        // The length is in bytes. Without the cast, bytes from 0x80 up would be negative where
        // char is signed, and accented letters would pass for control characters.
        if (part.size() > 255
            || std::any_of(part.begin(), part.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20; })) {
            result.problem = name_problem::bad_character;
            return result;
        }
        result.parts.emplace_back(part);
    }
    if (result.parts.empty())
        result.problem = name_problem::empty;
    return result;
}

// Only A to Z change, whatever the locale; the bytes of accented letters stay as they are, so
// names that differ in the case of those remain different.
std::string folded(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace magazine
