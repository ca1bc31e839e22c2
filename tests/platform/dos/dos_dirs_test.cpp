#include "platform/dos/dos.h"
#include "tests/platform/dos/dos_test_support.h"

namespace {

// Drive C: is rooted at the test's start directory, as at a program's start folder.
class dos_dirs : public dos_test {
protected:
    void SetUp() override
    {
        dos_test::SetUp();
        host.set_drive_root(dir);
    }
    const std::string dir = host.cwd();
};

TEST_F(dos_dirs, current_dir_forms)
{
    EXPECT_EQ(dos::get_current_dir(0), "C:\\");
    EXPECT_EQ(dos::get_current_dir(3), "C:\\");
    host.set_current_dir("Sub/qv_data");
    EXPECT_EQ(dos::get_current_dir(0), "C:\\Sub\\qv_data");
    EXPECT_EQ(dos::get_current_dir(1), "A:\\");
    EXPECT_EQ(dos::get_current_dir(4), "D:\\");
    host.set_current_dir("back\\slash");
    EXPECT_EQ(dos::get_current_dir(0), "C:\\");
    // Outside the root, and beside it under a name it begins with, DOS cannot say where it is.
    host.set_current_dir(dir + "/..");
    EXPECT_EQ(dos::get_current_dir(0), "C:\\");
    host.set_current_dir(dir + "x");
    EXPECT_EQ(dos::get_current_dir(0), "C:\\");
    EXPECT_EQ(dos::pending_io_error(), 0);
}

TEST_F(dos_dirs, change_dir_cases)
{
    host.add_dir("QV_DATA/Deep");
    write_file("file.dat", "");
    struct step {
        std::string path;
        uint16_t error;
        std::string dir_after;
    };
    const std::vector<step> steps = {
        {"", 0, "C:\\"},
        {"c:", 0, "C:\\"},
        {"A:", 15, "C:\\"},
        {"b:\\", 15, "C:\\"},
        {"qv_data", 0, "C:\\QV_DATA"},
        {"..", 0, "C:\\"},
        {"..", 3, "C:\\"},
        {"C:\\\\qv_data", 0, "C:\\QV_DATA"},
        {"deep\\..\\..\\..", 3, "C:\\QV_DATA"},
        {"deep\\.\\..\\deep", 0, "C:\\QV_DATA\\Deep"},
        {"\\", 0, "C:\\"},
        {"C:\\\\qv_data\\\\deep\\", 0, "C:\\QV_DATA\\Deep"},
        {"c:\\..", 3, "C:\\QV_DATA\\Deep"},
        {"C:\\qv_data\\..\\..\\qv_data", 3, "C:\\QV_DATA\\Deep"},
        {"C:\\", 0, "C:\\"},
        {"missing", 3, "C:\\"},
        {"C:\\missing\\qv_data", 3, "C:\\"},
        {"file.dat", 3, "C:\\"},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.path);
        dos::clear_pending_io_error();
        dos::change_dir(s.path);
        EXPECT_EQ(dos::pending_io_error(), s.error);
        EXPECT_EQ(dos::get_current_dir(0), s.dir_after);
    }
    EXPECT_EQ(host.cwd(), dir) << "never above the root on the host either";
}

// The DOS paths of a magazine stay short at any depth on the host.
TEST_F(dos_dirs, a_deep_start_folder_is_the_root)
{
    const std::string deep = dir + "/" + std::string(60, 'a') + "/" + std::string(60, 'b') + "/" + std::string(60, 'c');
    fake_dos_host started_there(deep);
    started_there.add_dir("qv_data");
    const scoped_dos_host there(started_there);
    EXPECT_EQ(dos::get_current_dir(0), "C:\\");
    dos::change_dir("C:\\\\qv_data");
    EXPECT_EQ(dos::pending_io_error(), 0);
    EXPECT_EQ(dos::get_current_dir(0), "C:\\qv_data");
    EXPECT_EQ(started_there.cwd(), deep + "/qv_data");
}

// A path over the limit is refused, never cut to one that may name another directory.
TEST_F(dos_dirs, paths_over_127_bytes_are_refused)
{
    const std::string longest(127, 'd');
    host.add_dir(longest);
    dos::change_dir(longest + "x");
    EXPECT_EQ(dos::pending_io_error(), 3);
    EXPECT_EQ(dos::get_current_dir(0), "C:\\");
    dos::clear_pending_io_error();
    dos::change_dir(longest);
    EXPECT_EQ(dos::pending_io_error(), 0);
    EXPECT_EQ(dos::get_current_dir(0), "C:\\" + longest);
    // The drive is selected before the directory: a long path on an absent drive still fails there.
    dos::clear_pending_io_error();
    dos::change_dir("A:\\" + longest);
    EXPECT_EQ(dos::pending_io_error(), 15);
}

} // namespace
