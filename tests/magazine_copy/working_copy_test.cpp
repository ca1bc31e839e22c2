// The working copy's place, name and making: whole or not at all, used again, made afresh.

#include "magazine_copy/unique_fd.h"
#include "magazine_copy/working_copy.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

// Checks where working copies go, what they are called and how they are made, with the making and
// start-folder tests working inside a temp_dir. Those that make a copy hand ensure_copy a
// callback, which receives an open folder descriptor and fills the folder through write_file.
// tree_of then lists what is on disk as paths relative to the root. Comparing that whole set shows
// leftovers and hidden folders as well as missing files. read_all is for the case where the names
// stay the same and only the content tells the old copy from the new.
std::set<std::string> tree_of(const fs::path& root)
{
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(fs::relative(entry.path(), root).string());
    return paths;
}

// O_EXCL makes the write fail when the name is already there, so a callback run in a folder that
// is already filled is reported. ASSERT needs a void function and leaves only this helper, not the
// test that called it.
void write_file(int folder, const char* name, const std::string& text)
{
    const magazine::unique_fd fd{::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
    ASSERT_GE(fd.get(), 0);
    ASSERT_EQ(::write(fd.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

std::string read_all(const fs::path& file)
{
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(working_copy, lies_in_the_xdg_data_folder_or_in_the_home_folder_default)
{
    scoped_environment environment;
    environment.set("HOME", "/home/reader");
    environment.set("XDG_DATA_HOME", "/data/reader");
    EXPECT_EQ(magazine::copies_folder(), fs::path("/data/reader/quorvantile08"));
    // A relative XDG_DATA_HOME is to be ignored.
    environment.set("XDG_DATA_HOME", "data");
    EXPECT_EQ(magazine::copies_folder(), fs::path("/home/reader/.local/share/quorvantile08"));
    environment.set("XDG_DATA_HOME", "");
    EXPECT_EQ(magazine::copies_folder(), fs::path("/home/reader/.local/share/quorvantile08"));
}

TEST(working_copy, is_named_by_the_file_without_its_extension_and_the_content_hash)
{
    // Only the last extension goes, so "qv08.tar.lzh" keeps ".tar". Each unsuitable character
    // becomes one underscore: " (" gives two. A leading dot is replaced too, as hidden names
    // belong to unfinished copies: "../x\n.arj" loses ".arj", then its first dot, slash and
    // newline turn into underscores while the second dot stays, giving "_._x_".
    const struct {
        const char* file;
        const char* name;
    } cases[] = {
        {"QV08.IMG", "QV08-0123456789ab"},
        {"quorvantile 08 (1992).zip", "quorvantile_08__1992_-0123456789ab"},
        {"qv08.tar.lzh", "qv08.tar-0123456789ab"},
        {".hidden", "_hidden-0123456789ab"},
        {"../x\n.arj", "_._x_-0123456789ab"},
        {"", "magazine-0123456789ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(magazine::copy_name(c.file, "0123456789ab"), c.name) << c.file;
}

TEST(working_copy, content_hash_is_the_start_of_the_files_sha256)
{
    const temp_dir dir("hash");
    // The unnamed stream closes at the end of the statement, so the three bytes are in the file
    // before it is opened for hashing.
    std::ofstream(dir.path() / "abc") << "abc";
    const magazine::unique_fd fd{::open((dir.path() / "abc").c_str(), O_RDONLY | O_CLOEXEC)};
    // SHA-256("abc") from FIPS 180-2, appendix B.1.
    EXPECT_EQ(magazine::short_content_hash(fd.get()), "ba7816bf8f01");
}

TEST(working_copy, is_made_once_and_then_used_again_with_what_the_programs_left)
{
    const temp_dir dir("copy");
    // Neither "data" nor the folder below it exists yet, so ensure_copy has to make both levels.
    const fs::path copies = dir.path() / "data" / "quorvantile08";
    int made = 0;
    const auto unpack = [&](int folder) {
        ++made;
        write_file(folder, "1.DAT", "stored");
    };
    const fs::path copy = magazine::ensure_copy(copies, "QV08-0123456789ab", false, unpack);
    EXPECT_EQ(copy, copies / "QV08-0123456789ab");
    // A file the callback never writes: it survives the second call only if the existing copy is
    // left alone.
    std::ofstream(copy / "SETTINGS.CFG") << "left by a reader";
    EXPECT_EQ(magazine::ensure_copy(copies, "QV08-0123456789ab", false, unpack), copy);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(tree_of(copies),
        (std::set<std::string>{"QV08-0123456789ab", "QV08-0123456789ab/1.DAT", "QV08-0123456789ab/SETTINGS.CFG"}));
    // The mask drops the set-id and sticky bits, leaving the nine permission bits. The parent
    // folder made on the way must be open to its owner alone.
    EXPECT_EQ(fs::status(dir.path() / "data").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(working_copy, fresh_takes_the_place_of_the_old_copy_at_once)
{
    const temp_dir dir("copy");
    const fs::path copies = dir.path() / "quorvantile08";
    const auto unpack = [&](int folder) { write_file(folder, "1.DAT", "stored"); };
    const fs::path copy = magazine::ensure_copy(copies, "QV08-0123456789ab", false, unpack);
    // One stored file is changed and one is added, so a fresh copy has to undo both kinds of
    // change.
    std::ofstream(copy / "1.DAT", std::ios::trunc) << "changed";
    std::ofstream(copy / "SETTINGS.CFG") << "left by a reader";
    magazine::ensure_copy(copies, "QV08-0123456789ab", true, unpack);
    EXPECT_EQ(tree_of(copies), (std::set<std::string>{"QV08-0123456789ab", "QV08-0123456789ab/1.DAT"}));
    EXPECT_EQ(read_all(copy / "1.DAT"), "stored");
}

TEST(working_copy, a_refused_or_cut_short_copy_leaves_nothing_behind)
{
    const temp_dir dir("copy");
    const fs::path copies = dir.path() / "quorvantile08";
    // Throws after the first file is written, so there is partial content to clear away.
    const auto refuse_halfway = [&](int folder) {
        write_file(folder, "1.DAT", "stored");
        throw magazine::refusal("2.DAT: damaged or truncated");
    };
    EXPECT_THROW(magazine::ensure_copy(copies, "QV08-0123456789ab", false, refuse_halfway), magazine::refusal);
    // tree_of would throw if the copies folder itself were missing: the folder stays, and only its
    // contents must be gone.
    EXPECT_TRUE(tree_of(copies).empty());

    // What a start cut short by a power cut left: a hidden folder, never taken for a copy, cleared.
    fs::create_directories(copies / ".QV08-0123456789ab.part-AbCdEf" / "qv_data");
    const auto unpack = [&](int folder) { write_file(folder, "1.DAT", "stored"); };
    magazine::ensure_copy(copies, "QV08-0123456789ab", false, unpack);
    EXPECT_EQ(tree_of(copies), (std::set<std::string>{"QV08-0123456789ab", "QV08-0123456789ab/1.DAT"}));
    // A failed fresh copy keeps the old one.
    EXPECT_THROW(magazine::ensure_copy(copies, "QV08-0123456789ab", true, refuse_halfway), magazine::refusal);
    // The exact set also shows that the failed attempt left no hidden folder beside the old copy.
    EXPECT_EQ(tree_of(copies), (std::set<std::string>{"QV08-0123456789ab", "QV08-0123456789ab/1.DAT"}));
}

TEST(working_copy, starts_in_the_magazines_one_folder_when_the_archive_holds_it_in_one)
{
    const temp_dir dir("start");
    const fs::path& root = dir.path();
    const auto folder = [&](const fs::path& path) {
        fs::create_directories(root / path);
        return root / path;
    };
    // The data folder lies at the top, so the top is the start even with a second folder next to
    // it.
    const fs::path flat = folder("flat");
    fs::create_directories(flat / "QV_DATA");
    fs::create_directories(flat / "EXTRAS");
    // A loose text file beside the single folder does not stop the descent into it.
    const fs::path nested = folder("nested");
    fs::create_directories(nested / "QV08" / "qv_data");
    std::ofstream(nested / "FILE_ID.DIZ") << "Quorvantile #08";
    // A lone subfolder is not enough: with 1.dat at the top, the start stays there.
    const fs::path advert_only = folder("advert");
    std::ofstream(advert_only / "1.dat") << "";
    fs::create_directories(advert_only / "PICS");
    // With two folders and nothing to choose between them, the start stays at the top.
    const fs::path two = folder("two");
    fs::create_directories(two / "A");
    fs::create_directories(two / "B");
    EXPECT_EQ(magazine::start_folder(flat), flat);
    EXPECT_EQ(magazine::start_folder(nested), nested / "QV08");
    EXPECT_EQ(magazine::start_folder(advert_only), advert_only);
    EXPECT_EQ(magazine::start_folder(two), two);
}
