/*
 * Checks opening, reading, writing, closing and renaming files by DOS names, and the error number
 * each failure leaves pending. That number is shared state: a failure sets it, a success does not
 * reset it, and so the tests clear it between attempts whose results must be told apart. Most
 * cases run on the fake host, where faults can be planted; those that depend on real file modes,
 * file kinds or buffering run on the POSIX host. Name lookup is covered too: exact before
 * caseless, a limit on length, and a directory listing that fails.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/dos/dos.h"
#include "tests/platform/dos/dos_test_support.h"

namespace {

using dos_files = dos_test;
// What only the POSIX host shows: its read-only rule, its refusal of what is not a regular file,
// and its buffered reads and writes.
using posix_dos_files = posix_dos_test;

// Opens name, reads its first byte; the error number the whole attempt left.
uint16_t first_byte_error(std::string_view name, uint8_t* byte = nullptr)
{
    dos::byte_file f;
    dos::open_file(f, name);
    // A number still pending from before would be returned here even after a successful open, so
    // callers clear it unless it is 0 or the open itself is expected to fail.
    if (dos::pending_io_error() != 0)
        return dos::pending_io_error();
    const uint8_t b = dos::read_byte(f);
    if (byte)
        *byte = b;
    // Closing also after a failed read is harmless to the result: a successful close keeps the
    // pending number, so the 100 from an empty file survives it.
    dos::close_file(f);
    return dos::pending_io_error();
}

TEST_F(dos_files, host_errors_become_dos_numbers)
{
    struct fault {
        host_op op;
        int host_error;
        uint16_t expected;
    };
    // One host error gives the same number whichever operation meets it: EIO is 162 from open,
    // read and close, and EROFS is 150 from open, write and rename.
    const fault faults[] = {
        {host_op::open, EMFILE, 4},
        {host_op::open, EACCES, 5},
        {host_op::open, EROFS, 150},
        {host_op::open, ENXIO, 152},
        {host_op::open, EIO, 162},
        {host_op::read, EIO, 162},
        {host_op::write, ENOSPC, 101},
        {host_op::write, EROFS, 150},
        {host_op::write, EDQUOT, 101},
        {host_op::close, EIO, 162},
        {host_op::rename, EROFS, 150},
        {host_op::rename, EEXIST, 5},
        {host_op::rename, ENODEV, 152},
    };
    for (const fault& f : faults) {
        SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(f.op) << " errno " << f.host_error);
        dos::clear_pending_io_error();
        // A new host for each fault, so neither a planted failure nor a changed file carries over
        // to the next case.
        fake_dos_host faulty(host.cwd());
        faulty.write_file("a.dat", "xy");
        faulty.fail(f.op, 1, f.host_error);
        const scoped_dos_host use(faulty);
        if (f.op == host_op::rename) {
            dos::rename_file("a.dat", "b.dat");
        } else {
            dos::byte_file file;
            dos::open_file(file, "a.dat");
            // After a failed open the other calls would replace its number with 103, the one for a
            // closed file.
            if (file.is_open) {
                // The file holds two bytes, so this read does not meet the end. If the read is the
                // planted fault, the write and close that follow succeed and leave its 162 in
                // place.
                dos::read_byte(file);
                dos::write_byte(file, 'z');
                dos::close_file(file);
            }
        }
        EXPECT_EQ(dos::pending_io_error(), f.expected);
    }
}

TEST_F(dos_files, failures_met_on_the_disk)
{
    write_file("short.dat", "");
    write_file("locked.dat", "x");
    host.set_read_only("locked.dat");
    host.add_dir("sub");
    // Not cleared between these three, as each must fail: the 3 of the second replaces the 2 of
    // the first.
    EXPECT_EQ(first_byte_error("missing.dat"), 2);
    EXPECT_EQ(first_byte_error("nodir\\a.dat"), 3);
    EXPECT_EQ(first_byte_error("A:\\short.dat"), 3);
    dos::clear_pending_io_error();
    EXPECT_EQ(first_byte_error("short.dat"), 100);
    dos::clear_pending_io_error();
    EXPECT_EQ(first_byte_error("locked.dat"), 5);
    dos::clear_pending_io_error();
    EXPECT_EQ(first_byte_error("sub"), 5);
}

TEST_F(posix_dos_files, a_file_without_write_bits_and_a_directory_are_refused_with_5)
{
    // Mode 0444 would not stop root from opening the file for writing, so the refusal has to come
    // from the mode bits themselves.
    write_file("locked.dat", "x");
    ::chmod("locked.dat", 0444);
    std::filesystem::create_directory("sub");
    EXPECT_EQ(first_byte_error("locked.dat"), 5) << "no write bits is read-only, also for root";
    dos::clear_pending_io_error();
    EXPECT_EQ(first_byte_error("sub"), 5);
}

TEST_F(dos_files, operations_on_a_closed_file_give_103)
{
    // A byte_file that was never opened counts as closed, and closing it is an error as well.
    dos::byte_file f;
    for (const auto& operation : std::initializer_list<std::function<void()>>{
             [&] { dos::read_byte(f); }, [&] { dos::write_byte(f, 1); }, [&] { dos::close_file(f); }}) {
        dos::clear_pending_io_error();
        operation();
        EXPECT_EQ(dos::pending_io_error(), 103);
    }
}

TEST_F(dos_files, success_leaves_the_pending_number)
{
    write_file("a.dat", "x");
    // An arbitrary number that must outlast a successful open, write, close and rename.
    dos::record_io_error(42);
    dos::byte_file f;
    dos::open_file(f, "a.dat");
    dos::write_byte(f, 'y');
    dos::close_file(f);
    dos::rename_file("a.dat", "b.dat");
    EXPECT_EQ(dos::pending_io_error(), 42);
    // The write went over the x at position 0, so opening neither empties the file nor starts at
    // its end.
    EXPECT_EQ(read_file("b.dat"), "y");
}

TEST_F(posix_dos_files, two_handles_keep_their_own_positions)
{
    write_file("a.dat", "abc");
    dos::byte_file reading, writing;
    dos::open_file(reading, "a.dat");
    dos::open_file(writing, "a.dat");
    EXPECT_EQ(dos::read_byte(reading), 'a');
    EXPECT_EQ(dos::read_byte(reading), 'b');
    // The writer is still at position 0 although the reader stands at 2, so X replaces the a and
    // the reader goes on with c.
    dos::write_byte(writing, 'X');
    EXPECT_EQ(dos::read_byte(reading), 'c');
    dos::close_file(reading);
    dos::close_file(writing);
    EXPECT_EQ(dos::pending_io_error(), 0);
    EXPECT_EQ(read_file("a.dat"), "Xbc");
}

TEST_F(dos_files, names_match_in_any_case_the_exact_one_first)
{
    write_file("QV_DATA/E.EXE", "E");
    write_file("mixed.DAT", "m");
    // Two files whose names differ only in case: each must be reached by its exact spelling,
    // whichever a caseless search would meet first.
    write_file("a.txt", "lower");
    write_file("A.TXT", "UPPER");
    uint8_t b = 0;
    // The directory and the file name are both matched without regard to case.
    EXPECT_EQ(first_byte_error("qv_data\\e.exe", &b), 0);
    EXPECT_EQ(b, 'E');
    EXPECT_EQ(first_byte_error("MIXED.dat", &b), 0);
    EXPECT_EQ(b, 'm');
    EXPECT_EQ(first_byte_error("A.TXT", &b), 0);
    EXPECT_EQ(b, 'U');
    EXPECT_EQ(first_byte_error("a.txt", &b), 0);
    EXPECT_EQ(b, 'l');
}

TEST_F(dos_files, rename_never_replaces_a_file)
{
    write_file("old.dat", "old");
    write_file("new.dat", "new");
    write_file("CASE.DAT", "case");
    // An exact match and two that differ from the existing name only in case; each counts as taken
    // and gives 5.
    for (const char* target : {"new.dat", "NEW.DAT", "case.dat"}) {
        SCOPED_TRACE(target);
        dos::clear_pending_io_error();
        dos::rename_file("old.dat", target);
        EXPECT_EQ(dos::pending_io_error(), 5);
    }
    EXPECT_EQ(dir_names(), (std::vector<std::string>{"CASE.DAT", "new.dat", "old.dat"}));
    // The contents are compared as well, since the right names alone would not show that a file
    // had been overwritten.
    EXPECT_EQ(read_file("old.dat") + read_file("new.dat") + read_file("CASE.DAT"), "oldnewcase");
}

TEST_F(dos_files, rename_keeps_the_case_on_disk_in_a_round_trip)
{
    write_file("1.DAT", "u");
    write_file("2.dat", "l");
    // The new name takes its case from the file's name on disk, not from the call: 1.DAT becomes
    // PRAMUZET.EXE, while 2.dat becomes pramuzet.act. That is what brings both original spellings
    // back after the second pair of renames.
    dos::rename_file("1.dat", "pramuzet.exe");
    dos::rename_file("2.dat", "pramuzet.act");
    EXPECT_EQ(dir_names(), (std::vector<std::string>{"PRAMUZET.EXE", "pramuzet.act"}));
    dos::rename_file("pramuzet.exe", "1.dat");
    dos::rename_file("pramuzet.act", "2.dat");
    EXPECT_EQ(dos::pending_io_error(), 0);
    EXPECT_EQ(dir_names(), (std::vector<std::string>{"1.DAT", "2.dat"}));
}

TEST_F(dos_files, rename_into_a_directory_and_failures)
{
    host.add_dir("sub");
    write_file("a.dat", "a");
    // A drive without a leading backslash is taken from the current directory, and the doubled
    // backslash counts as one.
    dos::rename_file("a.dat", "C:sub\\\\b.dat");
    EXPECT_EQ(dos::pending_io_error(), 0);
    EXPECT_EQ(read_file("sub/b.dat"), "a");
    dos::rename_file("missing.dat", "c.dat");
    EXPECT_EQ(dos::pending_io_error(), 2);
    dos::clear_pending_io_error();
    // A missing source gives 2, but a missing directory in the target gives 3.
    dos::rename_file("sub/b.dat", "nodir\\c.dat");
    EXPECT_EQ(dos::pending_io_error(), 3);
}

// Bytes read ahead through one handle are what the file holds after a write through another.
TEST_F(posix_dos_files, a_write_is_seen_by_a_handle_that_read_ahead)
{
    write_file("a.dat", "abcdef");
    dos::byte_file reading, writing;
    dos::open_file(reading, "a.dat");
    dos::open_file(writing, "a.dat");
    EXPECT_EQ(dos::read_byte(reading), 'a');
    for (const char c : {'V', 'W', 'X'})
        dos::write_byte(writing, static_cast<uint8_t>(c));
    std::string rest;
    for (int i = 0; i < 5; ++i)
        rest += static_cast<char>(dos::read_byte(reading));
    // The reader stands at position 1, so it skips the V and gets the new W and X, then the
    // untouched def; bytes kept from its first read would have given bcdef.
    EXPECT_EQ(rest, "WXdef");
    EXPECT_EQ(dos::pending_io_error(), 0);
    // Six bytes are used up by now, so this read is past the end.
    dos::read_byte(reading);
    EXPECT_EQ(dos::pending_io_error(), 100);
    dos::close_file(reading);
    dos::close_file(writing);
    EXPECT_EQ(read_file("a.dat"), "VWXdef");
}

// Opened without waiting and refused, so a FIFO without a writer cannot hang the program.
TEST_F(posix_dos_files, files_that_are_not_regular_are_refused_with_5)
{
    ASSERT_EQ(::mkfifo("fifo.dat", 0666), 0);
    // The link is followed, and what counts is the device it leads to.
    std::filesystem::create_symlink("/dev/null", "device.dat");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket.dat");
    // bind alone creates the socket's file in the current directory; nothing has to listen on it.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const char* name : {"fifo.dat", "device.dat", "socket.dat", "FIFO.DAT"}) {
        SCOPED_TRACE(name);
        dos::clear_pending_io_error();
        EXPECT_EQ(first_byte_error(name), 5);
    }
    ::close(listener);
}

// A directory that cannot be listed reports why, not that the file is missing.
TEST_F(dos_files, a_failed_listing_gives_its_own_number)
{
    // Its files can be opened as usual, but listing a directory returns the chosen host error and
    // no names.
    class unlistable : public fake_dos_host {
    public:
        int error = 0;
        int list_dir(const std::string&, std::vector<std::string>&) override { return error; }
    };
    for (const auto& [host_error, expected] : {std::pair{EMFILE, 4}, {EACCES, 5}, {ENOENT, 3}}) {
        SCOPED_TRACE(host_error);
        unlistable host;
        host.write_file("a.dat", "x");
        host.error = host_error;
        const scoped_dos_host use(host);
        dos::clear_pending_io_error();
        // The source is spelled exactly, yet the rename needs the listing to learn whether b.dat
        // exists in another case. Without that answer it must fail and leave a.dat where it is.
        dos::rename_file("a.dat", "b.dat");
        EXPECT_EQ(dos::pending_io_error(), expected);
        dos::clear_pending_io_error();
        EXPECT_EQ(first_byte_error("A.DAT"), expected) << "another case needs the listing";
        dos::clear_pending_io_error();
        EXPECT_EQ(first_byte_error("a.dat"), 0) << "the exact name needs none";
        EXPECT_EQ(host.dir_names(), std::vector<std::string>{"a.dat"});
    }
}

// A name over the limit is refused, never cut to one that may name another file.
TEST_F(dos_files, names_over_79_bytes_are_refused)
{
    // 79 bytes is the longest name accepted. One byte more gives 2, the number of a missing file,
    // for an open as for either name of a rename.
    const std::string longest(79, 'n');
    write_file(longest, "x");
    EXPECT_EQ(first_byte_error(longest), 0);
    EXPECT_EQ(first_byte_error(longest + "z"), 2);
    dos::clear_pending_io_error();
    dos::rename_file(longest + "z", "b");
    EXPECT_EQ(dos::pending_io_error(), 2);
    dos::clear_pending_io_error();
    dos::rename_file(longest, std::string(80, 'm'));
    EXPECT_EQ(dos::pending_io_error(), 2);
    EXPECT_EQ(dir_names(), std::vector<std::string>{longest});
}

} // namespace
