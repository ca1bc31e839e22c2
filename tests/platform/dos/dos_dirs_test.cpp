#include <filesystem>

#include "platform/dos/dos.h"
#include "tests/platform/dos/dos_test_support.h"

namespace {

namespace fs = std::filesystem;
using dos_dirs = dos_test;

std::string as_dos(const fs::path& host)
{
    std::string path = "C:" + host.string();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

TEST_F(dos_dirs, current_dir_forms)
{
    fs::create_directory("Sub");
    fs::current_path("Sub");
    EXPECT_EQ(dos::get_current_dir(0), as_dos(fs::current_path()));
    EXPECT_EQ(dos::get_current_dir(3), dos::get_current_dir(0));
    EXPECT_EQ(dos::get_current_dir(0).back(), 'b');
    EXPECT_EQ(dos::get_current_dir(1), "A:\\");
    EXPECT_EQ(dos::get_current_dir(4), "D:\\");
    fs::create_directory("back\\slash");
    fs::current_path("back\\slash");
    EXPECT_EQ(dos::get_current_dir(0), "C:\\");
    fs::current_path("/");
    EXPECT_EQ(dos::get_current_dir(0), "C:\\");
    EXPECT_EQ(dos::pending_io_error(), 0);
}

TEST_F(dos_dirs, change_dir_cases)
{
    fs::create_directories("QV_DATA/Deep");
    write_file("file.dat", "");
    const std::string here = as_dos(fs::current_path());
    struct step {
        std::string path;
        uint16_t error;
        std::string dir_after;
    };
    const std::vector<step> steps = {
        {"", 0, here},
        {"c:", 0, here},
        {"A:", 15, here},
        {"b:\\", 15, here},
        {"qv_data", 0, here + "\\QV_DATA"},
        {"..", 0, here},
        {here + "\\\\qv_data\\\\deep\\", 0, here + "\\QV_DATA\\Deep"},
        {"C:\\", 0, "C:\\"},
        {"c:" + here.substr(2), 0, here},
        {"missing", 3, here},
        {"C:\\missing\\qv_data", 3, here},
        {"file.dat", 3, here},
        {"C:\\\\tmp", 0, "C:\\tmp"},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.path);
        dos::clear_pending_io_error();
        dos::change_dir(s.path);
        EXPECT_EQ(dos::pending_io_error(), s.error);
        EXPECT_EQ(dos::get_current_dir(0), s.dir_after);
    }
}

// A path over the limit is refused, never cut to one that may name another directory.
TEST_F(dos_dirs, paths_over_127_bytes_are_refused)
{
    const std::string longest(127, 'd');
    fs::create_directory(longest);
    const std::string here = dos::get_current_dir(0);
    dos::change_dir(longest + "x");
    EXPECT_EQ(dos::pending_io_error(), 3);
    EXPECT_EQ(dos::get_current_dir(0), here);
    dos::clear_pending_io_error();
    dos::change_dir(longest);
    EXPECT_EQ(dos::pending_io_error(), 0);
    EXPECT_EQ(dos::get_current_dir(0), here + "\\" + longest);
    // The drive is selected before the directory: a long path on an absent drive still fails there.
    dos::clear_pending_io_error();
    dos::change_dir("A:\\" + longest);
    EXPECT_EQ(dos::pending_io_error(), 15);
}

} // namespace
