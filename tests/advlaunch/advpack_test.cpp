// advpack on a directory, and the demo advert it prepares shown by advlaunch.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/advlaunch/advert_files.h"
#include "advlaunch/data_files.h"
#include "tests/platform/dos/dos_test_support.h"

namespace {

namespace fs = std::filesystem;
using advpack = dos_test;

// Runs the command in the current directory; its exit code, with its output in out and err.
int run(const std::string& command, std::string* out = nullptr, std::string* err = nullptr)
{
    const int status = std::system((command + " > ../run.out 2> ../run.err").c_str());
    if (out)
        *out = read_file("../run.out");
    if (err)
        *err = read_file("../run.err");
    fs::remove("../run.out");
    fs::remove("../run.err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string advpack_command = std::string(QV_ADVPACK) + " .";

void write_working_advert(const std::string& player)
{
    for (size_t row = 0; row < data_file_table.size(); ++row)
        write_file(data_file_table[row].working_name, plain_content(row, player));
}

class advpack_dir : public advpack {
protected:
    void SetUp() override
    {
        advpack::SetUp();
        fs::create_directory("advert");
        fs::current_path("advert");
    }
};

TEST_F(advpack_dir, packs_into_the_stored_form_and_back)
{
    const std::string player(150, 'p');
    write_working_advert(player);
    EXPECT_EQ(run(advpack_command), 0);
    for (size_t row = 0; row < data_file_table.size(); ++row)
        EXPECT_EQ(read_file(data_file_table[row].stored_name), stored_content(row, player));
    EXPECT_EQ(dir_names().size(), data_file_table.size());
    EXPECT_EQ(run(std::string(QV_ADVPACK) + " --unpack ."), 0);
    for (size_t row = 0; row < data_file_table.size(); ++row)
        EXPECT_EQ(read_file(data_file_table[row].working_name), plain_content(row, player));
    EXPECT_EQ(dir_names().size(), data_file_table.size());
}

TEST_F(advpack_dir, bad_input_is_reported_and_changes_nothing)
{
    const std::string player(150, 'p');
    struct bad_dir {
        std::function<void()> spoil;
        std::string message;
    };
    const bad_dir cases[] = {
        {[] { fs::remove("magic.voc"); }, "no file magic.voc"},
        {[] { write_file("5.DAT", "in the way"); }, "5.DAT is there already"},
        {[] { write_file("pro.fli", "short"); }, "pro.fli is shorter than its 19-byte prefix"},
        {[] { ::chmod("magic.voc", 0444); }, "magic.voc is read-only"},
    };
    for (const bad_dir& c : cases) {
        SCOPED_TRACE(c.message);
        for (const std::string& name : dir_names())
            fs::remove(name);
        write_working_advert(player);
        c.spoil();
        std::map<std::string, std::string> before;
        for (const std::string& name : dir_names())
            before[name] = read_file(name);
        std::string err;
        EXPECT_EQ(run(advpack_command, nullptr, &err), 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        std::map<std::string, std::string> after;
        for (const std::string& name : dir_names())
            after[name] = read_file(name);
        EXPECT_EQ(after, before);
    }
    std::string err;
    EXPECT_EQ(run(QV_ADVPACK, nullptr, &err), 2);
    EXPECT_TRUE(err.starts_with("usage: advpack")) << err;
}

// A refused rename must not come after a prefix was already changed.
TEST_F(advpack_dir, directory_without_write_permission_changes_nothing)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may rename in any directory";
    const std::string player(150, 'p');
    write_working_advert(player);
    ::chmod(".", 0555);
    std::string err;
    EXPECT_EQ(run(advpack_command, nullptr, &err), 1);
    ::chmod(".", 0755);
    EXPECT_NE(err.find("cannot be renamed"), std::string::npos) << err;
    for (size_t row = 0; row < data_file_table.size(); ++row)
        EXPECT_EQ(read_file(data_file_table[row].working_name), plain_content(row, player));
}

// The demo player reports each medium it finds scrambled.
TEST_F(advpack_dir, demo_advert_shows_with_plain_media)
{
    fs::copy_file(QV_DEMO_PLAYER, "pramuzet.exe");
    for (const fs::directory_entry& medium : fs::directory_iterator(QV_DEMO_MEDIA))
        fs::copy_file(medium.path(), medium.path().filename());
    EXPECT_EQ(run(advpack_command), 0);
    std::map<std::string, std::string> packed;
    for (const std::string& name : dir_names())
        packed[name] = read_file(name);
    std::string out;
    EXPECT_EQ(run(QV_ADVLAUNCH, &out), 0);
    EXPECT_NE(out.find("[animation close.fli]\n[sound clssnd.voc]\n[animation pro.fli]\n[sound magic.voc]\n"
                       "[animation pro1.fli]\n"),
        std::string::npos)
        << out;
    std::map<std::string, std::string> after;
    for (const std::string& name : dir_names())
        after[name] = read_file(name);
    EXPECT_EQ(after, packed);
    EXPECT_EQ(packed.size(), data_file_table.size());
}

} // namespace
