// qvcopy on hostile and damaged archives and images: exit code 1 and a message naming the fault, no
// copy, no half-made folder and nothing anywhere else; and the names it keeps and the ones it leaves out.

#include "tests/magazine_copy/archive_fixtures.h"
#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_all(const fs::path& file, const std::string& bytes)
{
    // The temporary stream is closed at the end of the statement, so a program started next sees
    // the whole file.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Lists files and folders by their path relative to the root. As a set the result can be compared
// whole, whatever order the file system gives; a root that does not exist throws.
std::set<std::string> tree_of(const fs::path& root)
{
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(fs::relative(entry.path(), root).string());
    return paths;
}

// Each case in a folder of its own, with the data folder inside it; qvcopy gets a timeout of its own.
class qvcopy_test : public ::testing::Test {
protected:
    command_result copy(const fs::path& file, const std::string& program = "/bin/true")
    {
        // Running inside the test's folder makes a file written to a relative path show up in
        // tree_of. timeout sends TERM after 60 seconds and KILL 5 seconds later. The program is
        // not quoted, and the default /bin/true adds no failure of its own to the exit code.
        return run_shell("cd " + shell_quoted(dir_.path()) + " && HOME=" + shell_quoted(dir_.path() / "home")
            + " XDG_DATA_HOME=" + shell_quoted(data()) + " timeout -k 5 60 " + QV_QVCOPY + " -- " + shell_quoted(file)
            + " " + program);
    }
    fs::path data() const { return dir_.path() / "data"; }
    // Expects a single copy: with several it returns whichever is listed last, with none an empty
    // path. Tests that copy more than one file therefore remove data() in between.
    fs::path only_copy() const
    {
        fs::path found;
        for (const auto& entry : fs::directory_iterator(data() / "quorvantile08"))
            found = entry.path();
        return found;
    }
    // Lays the files out in a folder beside the image, copies them in with mcopy and removes the
    // folder again, so that tree_of finds just the image. A failed command is reported, but the
    // path is still returned.
    fs::path image_of(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files)
    {
        const fs::path image = dir_.path() / name;
        const fs::path source = dir_.path() / (name + ".files");
        for (const auto& [path, bytes] : files) {
            fs::create_directories((source / path).parent_path());
            write_all(source / path, bytes);
        }
        const std::string made = "mkfs.fat -C -F 12 " + shell_quoted(image) + " 1440 >/dev/null && cd "
            + shell_quoted(source) + " && timeout 30 mcopy -s -i " + shell_quoted(image) + " * ::/";
        EXPECT_EQ(run_shell(made).exit_code, 0) << made;
        fs::remove_all(source);
        return image;
    }

    temp_dir dir_{"qvcopy"};
};

TEST_F(qvcopy_test, refuses_hostile_and_damaged_archives_and_images_and_leaves_nothing)
{
    // 101 MiB are 105,906,176 bytes, over the limit whether a megabyte is counted as 1,000,000 or
    // 1,048,576 bytes. The member is deflated, so the archive itself stays far below the limit and
    // the refusal has to come from the unpacked size.
    const std::string zeros(101u << 20, '\0');
    std::vector<zip_member> many;
    // The loop includes 10,000 and so makes 10,001 members, one too many.
    for (int i = 0; i <= 10'000; ++i)
        many.push_back({"F" + std::to_string(i), ""});
    // The first member's header takes 30 + 5 bytes, so the cut at 3,000 used below falls inside
    // its data and also takes away the central directory.
    const std::string good_zip = zip_archive({{"1.DAT", std::string(4000, 'a')}, {"2.DAT", std::string(4000, 'b')}});
    const fs::path image = image_of("image", {{"1.DAT", "advert"}});
    const std::string good_image = read_all(image);
    // The image must go, because the loop below accepts no file but hostile.bin in the folder.
    fs::remove(image);

    // Each row holds the bytes of a file and a part of the message it must cause. Mode 0120777
    // marks a link, whose data are its target, and 0020666 a character device. The cut image has
    // 300,000 bytes while its boot sector gives 1440 × 1024 = 1,474,560. The FAT starts at byte
    // 512, directly after the single reserved sector.
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"traversal", zip_archive({{"1.DAT", "a"}, {"../evil.txt", "evil"}}), "../evil.txt: a path out of its folder"},
        {"traversal in DOS form", lha_archive({{"..\\EVIL.TXT", "evil"}}), "a path out of its folder"},
        {"absolute path", zip_archive({{"/tmp/evil.txt", "evil"}}), "/tmp/evil.txt: an absolute path"},
        {"link leading out", zip_archive({{"QV_DATA/LINK", "../../evil", 0120777}}),
            "QV_DATA/LINK is a link to ../../evil, outside the magazine"},
        {"absolute link", zip_archive({{"LINK", "/etc/passwd", 0120777}}), "outside the magazine"},
        {"device", zip_archive({{"TTY", "", 0020666}}), "TTY: a device or special file"},
        {"more than 100 MB", zip_archive({{"BIG.DAT", zeros, 0, false, false, true}}), "more than 100 MB"},
        {"more than 10,000 files", zip_archive(many), "more than 10000 files"},
        {"truncated zip", good_zip.substr(0, 3000), "damaged or truncated"},
        {"password", zip_archive({{"1.DAT", "enciphered", 0, false, true}}), "1.DAT: password-protected"},
        {"unknown content", "QV08 is on disk 2\r\n", "neither a floppy image nor an archive"},
        {"truncated image", good_image.substr(0, 300'000), "truncated: the image's boot sector gives 1474560 bytes"},
        // The first FAT entry repeats the media byte; here it does not.
        {"bad FAT", good_image.substr(0, 512) + '\0' + good_image.substr(513),
            "mtools cannot read the image: Bad media types"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir_.path() / "hostile.bin";
        write_all(file, c.bytes);
        const command_result r = copy(file);
        // A run stopped by timeout would end with 124, so a hang does not pass for a refusal.
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find("quorvantile08: " + file.string() + ": "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // The file, and at most the empty folder of copies: no copy, no half-made one, nothing beside.
        for (const std::string& path : tree_of(dir_.path()))
            EXPECT_TRUE(path == "hostile.bin" || path == "data" || path == "data/quorvantile08") << path;
        // The file name serves every row. The empty folder of copies may stay from one row to the
        // next, which the check above allows.
        fs::remove(file);
    }
}

TEST_F(qvcopy_test, keeps_the_first_of_names_that_clash_when_case_is_ignored)
{
    const fs::path file = dir_.path() / "clash.zip";
    // Order matters, since the first spelling wins for folders as well: E.EXE has no rival but
    // lands in QV_DATA. The last member would need a folder where the file 1.DAT already stands.
    write_all(file,
        zip_archive({
            {"QV_DATA/C.EXE", "first"},
            {"qv_data/c.exe", "second"},
            {"qv_data/E.EXE", "in the first folder's spelling"},
            {"1.DAT", "a file"},
            {"1.dat/X", "below a file's name"},
        }));
    const command_result r = copy(file);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("qv_data/c.exe is left out: it has the name of QV_DATA/C.EXE when case is ignored"),
        std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("1.dat/X is left out"), std::string::npos) << r.output;
    // From here on this variable hides the member function copy, so the program has to be run
    // before it.
    const fs::path copy = only_copy();
    EXPECT_EQ(tree_of(copy), (std::set<std::string>{"QV_DATA", "QV_DATA/C.EXE", "QV_DATA/E.EXE", "1.DAT"}));
    EXPECT_EQ(read_all(copy / "QV_DATA/C.EXE"), "first");
}

TEST_F(qvcopy_test, a_link_within_the_magazine_becomes_a_copy_of_its_file)
{
    const fs::path file = dir_.path() / "links.zip";
    // A link member's data are its target, read from the link's own folder. The second link goes
    // up and down again and spells the file in lower case, yet still ends at QV_DATA/C.EXE.
    write_all(file,
        zip_archive({
            {"QV_DATA/C.EXE", "reader", 0100755},
            {"QV_DATA/E.EXE", "C.EXE", 0120777},
            {"EMU.COM", "./QV_DATA/../QV_DATA/c.exe", 0120777},
        }));
    const command_result r = copy(file);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const fs::path copy = only_copy();
    for (const char* name : {"QV_DATA/E.EXE", "EMU.COM"}) {
        // symlink_status does not follow links, so a link left in the copy would fail here even if
        // its target were a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy / name))) << name;
        EXPECT_EQ(read_all(copy / name), "reader") << name;
        EXPECT_EQ(fs::status(copy / name).permissions() & fs::perms::owner_exec, fs::perms::owner_exec) << name;
    }
}

TEST_F(qvcopy_test, names_in_code_page_437_become_the_letters_dos_showed)
{
    // 0x82 é, 0x90 É, 0x9B ¢, 0xE1 ß in code page 437; a name marked as UTF-8 stays as it is.
    const fs::path zip = dir_.path() / "names.zip";
    // The first two names carry no UTF-8 mark and are converted; the third has it set by the last
    // field, and its two-byte letter must come through unchanged.
    write_all(
        zip, zip_archive({{"CAF\x90.TXT", "1"}, {"caf\x82\x9b\xe1.txt", "2"}, {"na\xc3\xafve.txt", "3", 0, true}}));
    ASSERT_EQ(copy(zip).exit_code, 0);
    EXPECT_EQ(tree_of(only_copy()),
        (std::set<std::string>{"CAF\xc3\x89.TXT", "caf\xc3\xa9\xc2\xa2\xc3\x9f.txt", "na\xc3\xafve.txt"}));
    // The next copy must be alone in the data folder for only_copy to find it.
    fs::remove_all(data());

    const fs::path image = image_of("NAMES.IMG", {{"ABC.TXT", "1"}});
    std::string bytes = read_all(image);
    // A FAT folder entry pads the name to eight bytes and the extension to three, without a dot.
    // The byte after the A is the B, replaced below by 0x9B to get a name in code page 437.
    const size_t entry = bytes.find("ABC     TXT");
    ASSERT_NE(entry, std::string::npos);
    bytes[entry + 1] = '\x9b';
    write_all(image, bytes);
    const command_result r = copy(image);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // The expected name is written as two literals because C is a hexadecimal digit: joined, \xa2C
    // would be read as one escape.
    EXPECT_EQ(tree_of(only_copy()),
        (std::set<std::string>{"A\xc2\xa2"
                               "C.TXT"}));
}

TEST_F(qvcopy_test, where_prints_the_copys_folder_and_makes_nothing)
{
    const fs::path file = dir_.path() / "QV08.ZIP";
    write_all(file, zip_archive({{"1.DAT", "advert"}}));
    const command_result r = run_shell("HOME=" + shell_quoted(dir_.path() / "home")
        + " XDG_DATA_HOME=" + shell_quoted(data()) + " " + QV_QVCOPY + " --where " + shell_quoted(file));
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_TRUE(r.output.starts_with((data() / "quorvantile08" / "QV08-").string())) << r.output;
    // After the prefix come 12 more characters and the newline. Their number is checked, not their
    // value.
    EXPECT_EQ(r.output.size(), (data() / "quorvantile08" / "QV08-").string().size() + 12 + 1) << r.output;
    EXPECT_FALSE(fs::exists(data()));
    // The copy is made where --where said, and the program starts in it.
    const command_result started = copy(file, "/bin/pwd");
    EXPECT_EQ(started.exit_code, 0);
    EXPECT_EQ(started.output, r.output);
}

// 7z written by libarchive, the one writer of these formats at hand; the names and bytes are the test's.
std::string seven_zip_archive(const std::vector<std::pair<std::string, std::string>>& files)
{
    archive* a = archive_write_new();
    archive_write_set_format_7zip(a);
    // The archive must fit into this 1 MiB, as libarchive writes into the buffer and does not
    // enlarge it.
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    for (const auto& [name, data] : files) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size goes into the entry before its header is written, and the data that follow must
        // match it.
        archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
        archive_write_header(a, e);
        archive_write_data(a, data.data(), data.size());
        archive_entry_free(e);
    }
    // The 7z writer puts out its closing header here, so used is final only after this call.
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buffer.data(), used);
}

TEST_F(qvcopy_test, unpacks_arj_through_arj_and_7z_and_cabinets_through_libarchive)
{
    const fs::path source = dir_.path() / "source";
    fs::create_directories(source / "QV_DATA");
    write_all(source / "1.DAT", "advert");
    write_all(source / "QV_DATA" / "C.EXE", "reader");
    // Run from inside source, so that the names are stored relative to it; the archive is written
    // one level up and survives the removal of the folder.
    ASSERT_EQ(
        run_shell("cd " + shell_quoted(source) + " && timeout 30 arj a -r ../QV08.ARJ 1.DAT QV_DATA/C.EXE").exit_code,
        0);
    fs::remove_all(source);
    const fs::path arj = dir_.path() / "QV08.ARJ";
    const command_result unpacked = copy(arj);
    ASSERT_EQ(unpacked.exit_code, 0) << unpacked.output;
    EXPECT_EQ(tree_of(only_copy()), (std::set<std::string>{"1.DAT", "QV_DATA", "QV_DATA/C.EXE"}));
    EXPECT_EQ(read_all(only_copy() / "QV_DATA" / "C.EXE"), "reader");
    fs::remove_all(data());

    // Without arj the message names the package that brings it.
    const command_result missing = run_shell("HOME=" + shell_quoted(dir_.path() / "home") + " XDG_DATA_HOME="
        + shell_quoted(data()) + " PATH=/nonexistent " + QV_QVCOPY + " " + shell_quoted(arj) + " /bin/true");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(
        missing.output.find("ARJ archives need the arj program: install the Debian package arj"), std::string::npos)
        << missing.output;
    // A refusal for want of a tool must leave as little behind as one for a damaged archive.
    for (const std::string& path : tree_of(dir_.path()))
        EXPECT_TRUE(path == "QV08.ARJ" || path == "data" || path == "data/quorvantile08") << path;

    const fs::path seven = dir_.path() / "qv08.7z";
    write_all(seven, seven_zip_archive({{"QV08/1.DAT", "advert"}, {"QV08/QV_DATA/E.EXE", "reader"}}));
    const command_result seven_unpacked = copy(seven, "/bin/pwd");
    ASSERT_EQ(seven_unpacked.exit_code, 0) << seven_unpacked.output;
    EXPECT_EQ(
        tree_of(only_copy()), (std::set<std::string>{"QV08", "QV08/1.DAT", "QV08/QV_DATA", "QV08/QV_DATA/E.EXE"}));
    // The program starts in the folder that holds the magazine, here QV08 inside the copy, and not
    // at the copy's top.
    EXPECT_EQ(seven_unpacked.output, (only_copy() / "QV08").string() + "\n");

    fs::remove_all(data());

    const fs::path cab = dir_.path() / "QV08.CAB";
    // Together the files have 40,006 bytes, so cab_archive writes two data blocks and the second
    // file runs across both. Its name also tests backslashes as separators and a code page 437
    // letter, 0x90 for É.
    write_all(cab, cab_archive({{"QV08\\1.DAT", "advert"}, {"QV08\\QV_DATA\\CAF\x90.EXE", std::string(40000, 'r')}}));
    const command_result cab_unpacked = copy(cab);
    ASSERT_EQ(cab_unpacked.exit_code, 0) << cab_unpacked.output;
    EXPECT_EQ(tree_of(only_copy()),
        (std::set<std::string>{"QV08", "QV08/1.DAT", "QV08/QV_DATA", "QV08/QV_DATA/CAF\xc3\x89.EXE"}));
    // Comparing the full length shows that the blocks were joined without a gap.
    EXPECT_EQ(read_all(only_copy() / "QV08/QV_DATA/CAF\xc3\x89.EXE"), std::string(40000, 'r'));
}

} // namespace
