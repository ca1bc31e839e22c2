// Telling a file's format by its bytes, and a member's stored name as a path in the copy.

#include "magazine_copy/magazine_file.h"
#include "tests/magazine_copy/archive_fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using magazine::file_format;
using magazine::name_problem;

namespace {

std::string read_all(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

magazine::detection detect(const std::string& bytes)
{
    // Detection gets no more than the head, so a volume's size must come from its boot sector and
    // not from the length of the data. substr copes with shorter input, and head is a named
    // variable because the view passed on points into it.
    const std::string head = bytes.substr(0, magazine::detection_head_bytes);
    return magazine::detect_format({reinterpret_cast<const uint8_t*>(head.data()), head.size()});
}

// An image made by mkfs.fat, the reference for what a FAT boot sector holds.
std::string fat_image(const fs::path& dir, const std::string& options, int kilobytes)
{
    const fs::path image = dir / ("image-" + std::to_string(kilobytes) + ".img");
    // mkfs.fat -C refuses to write over an existing file.
    fs::remove(image);
    const std::string command
        = "mkfs.fat -C " + options + " '" + image.string() + "' " + std::to_string(kilobytes) + " >/dev/null 2>&1";
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
    // string.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return read_all(image);
}

} // namespace

TEST(format_detection, floppy_and_disk_images_by_their_boot_sector_with_the_bytes_they_span)
{
    const temp_dir dir("detection");
    const struct {
        std::string options;
        int kilobytes;
    } images[] = {
        {"-F 12", 360},
        {"-F 12", 720},
        {"-F 12", 1200},
        {"-F 12", 1440},
        {"-F 16", 16384},
    };
    for (const auto& image : images) {
        const magazine::detection found = detect(fat_image(dir.path(), image.options, image.kilobytes));
        EXPECT_EQ(found.format, file_format::fat) << image.kilobytes;
        // A 360 KB image must report 368,640 bytes. The cast comes first so that the product is
        // worked out in 64 bits.
        EXPECT_EQ(found.volume_bytes, uint64_t(image.kilobytes) * 1024) << image.kilobytes;
    }
    // FAT32 holds no magazine of 1992 and is not taken.
    EXPECT_EQ(detect(fat_image(dir.path(), "-F 32", 65536)).format, file_format::unknown);
}

TEST(format_detection, a_boot_sector_with_a_broken_parameter_block_is_no_image)
{
    const temp_dir dir("detection");
    const std::string good = fat_image(dir.path(), "-F 12", 1440);
    // Each row spoils one byte of a good boot sector. Numbers are stored low byte first, so a 1 at
    // offset 11 turns the sector size 0x0200 into 0x0201, or 513. A cluster must be a power of two
    // sectors, and FAT media bytes are 0xF0 or 0xF8 and above.
    const struct {
        const char* what;
        size_t at;
        char value;
    } breaks[] = {
        {"no jump", 0, '\0'},
        {"513-byte sectors", 11, '\x01'},
        {"3 sectors a cluster", 13, '\x03'},
        {"no reserved sector", 14, '\0'},
        {"no FAT", 16, '\0'},
        {"media byte 0x12", 21, '\x12'},
    };
    for (const auto& b : breaks) {
        // Starting from the good image each time keeps the faults apart, so a row passes on the
        // strength of its own byte.
        std::string broken = good;
        broken[b.at] = b.value;
        EXPECT_EQ(detect(broken).format, file_format::unknown) << b.what;
    }
}

TEST(format_detection, archives_by_their_signature_not_by_their_name)
{
    const temp_dir dir("detection");
    const fs::path source = dir.path() / "src";
    fs::create_directories(source);
    std::ofstream(source / "1.DAT") << "advert";
    // Runs a real archiver in the source folder and reads back what it made. The neutral name
    // out.bin shows that the extension plays no part.
    const auto made_by = [&](const std::string& command, const std::string& file) {
        EXPECT_EQ(std::system(("cd '" + source.string() + "' && " + command + " >/dev/null 2>&1").c_str()), 0)
            << command;
        return read_all(source / file);
    };
    using namespace std::string_literals;
    // The rows are built in order, so the ARJ row may replace out.bin once the zip row has read
    // it. The s suffix keeps zero bytes inside a signature, where a plain literal would end at the
    // first one. The bare end record of an empty zip is 4 + 18 = 22 bytes, and the last row claims
    // an ARJ header of 65,535 bytes, far above the format's limit of 2,600.
    const struct {
        const char* what;
        std::string bytes;
        file_format format;
    } cases[] = {
        {"zip by Info-ZIP", made_by("zip -q out.bin 1.DAT", "out.bin"), file_format::zip},
        {"ARJ by arj", made_by("arj a out 1.DAT && mv out.arj out.bin", "out.bin"), file_format::arj},
        {"LHA, level 0", lha_archive({{"1.DAT", "advert"}}), file_format::lha},
        {"empty zip", "PK\x05\x06"s + std::string(18, '\0'), file_format::zip},
        {"RAR 4", "Rar!\x1a\x07\x00"s + std::string(20, '\0'), file_format::rar},
        {"RAR 5", "Rar!\x1a\x07\x01\x00"s + std::string(20, '\0'), file_format::rar},
        {"7z", "7z\xbc\xaf\x27\x1c\x00\x04"s + std::string(24, '\0'), file_format::seven_zip},
        {"cabinet", "MSCF\0\0\0\0"s + std::string(28, '\0'), file_format::cab},
        {"a DOS program", "MZ\x90\0\3\0"s + std::string(58, '\0'), file_format::unknown},
        {"text", "ZELMORA.BAT starts the VGA edition\r\n", file_format::unknown},
        {"nothing", "", file_format::unknown},
        {"the zip mark cut short", "PK\x03", file_format::unknown},
        {"an ARJ mark with a header too long", "\x60\xea\xff\xff"s, file_format::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detect(c.bytes).format, c.format) << c.what;
}

TEST(member_names, become_paths_below_the_copy_or_are_refused)
{
    using parts = std::vector<std::string>;
    // Slash and backslash both separate, and empty parts and single dots vanish. A drive letter is
    // refused in the first part that remains, so ./C:AUTOEXEC.BAT fails while DOS/C:X passes.
    // Three dots are an ordinary name. The row of 256 letters is one over the 255 bytes Linux file
    // systems commonly allow, and is reported as bad_character too.
    const struct {
        std::string name;
        parts expected;
        name_problem problem;
    } cases[] = {
        {"QV_DATA/C.EXE", {"QV_DATA", "C.EXE"}, name_problem::none},
        {"QV_DATA\\C.EXE", {"QV_DATA", "C.EXE"}, name_problem::none},
        {"./QV08//qv_data/", {"QV08", "qv_data"}, name_problem::none},
        {"a/./b", {"a", "b"}, name_problem::none},
        {"...", {"..."}, name_problem::none},
        {"CAF\xc3\x89.TXT", {"CAF\xc3\x89.TXT"}, name_problem::none},
        {"../evil", {}, name_problem::parent},
        {"qv_data/../../evil", {}, name_problem::parent},
        {"qv_data\\..\\..\\evil", {}, name_problem::parent},
        {"/etc/passwd", {}, name_problem::absolute},
        {"\\DOS\\COMMAND.COM", {}, name_problem::absolute},
        {"C:AUTOEXEC.BAT", {}, name_problem::absolute},
        {"./C:AUTOEXEC.BAT", {}, name_problem::absolute},
        {"DOS/C:X", {"DOS", "C:X"}, name_problem::none},
        {"a\nb", {}, name_problem::bad_character},
        {std::string("a\0b", 3), {}, name_problem::bad_character},
        {std::string(256, 'x'), {}, name_problem::bad_character},
        {"", {}, name_problem::empty},
        {"./", {}, name_problem::empty},
    };
    for (const auto& c : cases) {
        const magazine::member_name split = magazine::split_member_name(c.name);
        EXPECT_EQ(split.problem, c.problem) << c.name;
        // What parts holds after a refusal is left open, so it is compared for accepted names
        // alone.
        if (c.problem == name_problem::none) {
            EXPECT_EQ(split.parts, c.expected) << c.name;
        }
    }
}

TEST(member_names, fold_the_letters_dos_folds)
{
    EXPECT_EQ(magazine::folded("QV_DATA/C.EXE"), "qv_data/c.exe");
    EXPECT_EQ(magazine::folded("qv_data/c.exe"), "qv_data/c.exe");
    // These four characters stand directly before and after A to Z and a to z in ASCII. A range
    // one too wide would turn @ into ` or [ into {.
    EXPECT_EQ(magazine::folded("@[`{"), "@[`{");
}
