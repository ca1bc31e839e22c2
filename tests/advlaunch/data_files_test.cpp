/*
 * Checks the table of data files and the two operations on them, scrambling a prefix in place and
 * renaming. The tests write small files, run an operation and compare the contents. A failing
 * operation stops the program with a run-time error, so exit_code_of turns the stop into a number:
 * 2 for a missing file, 5 for a name already taken, 100 for a file that ends too early, and -1
 * when the call returned.
 */
#include "tests/advlaunch/advert_files.h"
#include "advlaunch/data_files.h"
#include "platform/dos/dos.h"
#include "tests/platform/dos/dos_test_support.h"

namespace {

using data_files = dos_test;

// The values start 11, 48, 85 and, as 37 is odd, repeat only after 256 bytes, so a shifted or
// misplaced change shows.
std::string sample(size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i)
        text += static_cast<char>(i * 37 + 11);
    return text;
}

TEST_F(data_files, table_pairs_the_names_as_the_player_expects)
{
    EXPECT_NE(prefix_key, 0);
    std::string names;
    for (const data_file& row : data_file_table)
        names += std::string(row.stored_name) + ">" + row.working_name + ":" + std::to_string(row.count) + " ";
    EXPECT_EQ(names,
        "1.dat>pramuzet.exe:100 2.dat>pramuzet.act:187 3.dat>clssnd.voc:50 4.dat>magic.voc:50 "
        "5.dat>close.fli:20 6.dat>pro.fli:20 7.dat>pro1.fli:20 ");
}

TEST_F(data_files, scrambling_twice_restores_the_file)
{
    const std::string original = sample(400);
    write_file("f", original);
    scramble_prefix("f", 187);
    EXPECT_NE(read_file("f"), original);
    scramble_prefix("f", 187);
    EXPECT_EQ(read_file("f"), original);
}

TEST_F(data_files, count_n_xors_n_minus_1_bytes)
{
    struct scramble_case {
        size_t length;
        int32_t count;
        int exit_code; // -1: returns
        size_t xored;
    };
    // With count 100, 99 bytes are enough; a 50-byte file stops with 100, but its 50 bytes are
    // changed by then.
    const scramble_case cases[] = {
        {300, 100, -1, 99},
        {99, 100, -1, 99},
        {50, 100, 100, 50},
        {0, 2, 100, 0},
        {20, 1, -1, 0},
        {20, 0, -1, 0},
    };
    for (const scramble_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes, count " << c.count);
        // The cases share one host, so an error or output left by one would spoil the next.
        dos::clear_pending_io_error();
        host.output.clear();
        const std::string original = sample(c.length);
        write_file("f", original);
        EXPECT_EQ(exit_code_of([&] { scramble_prefix("f", c.count); }), c.exit_code);
        EXPECT_EQ(read_file("f"), flipped(original, 0, c.xored));
        EXPECT_EQ(host.output.starts_with("Runtime error 100 at "), c.exit_code == 100) << host.output;
    }
}

TEST_F(data_files, missing_file_stops_with_2_and_changes_nothing)
{
    write_file("other", "other");
    EXPECT_EQ(exit_code_of([] { scramble_prefix("missing", 100); }), 2);
    EXPECT_EQ(dir_names(), std::vector<std::string>{"other"});
    EXPECT_EQ(read_file("other"), "other");
}

TEST_F(data_files, rename_onto_an_existing_name_stops_with_5)
{
    write_file("1.dat", "stored");
    write_file("pramuzet.exe", "plain");
    EXPECT_EQ(exit_code_of([] { rename_data_file("1.dat", "pramuzet.exe"); }), 5);
    EXPECT_EQ(read_file("1.dat") + read_file("pramuzet.exe"), "storedplain");
    EXPECT_EQ(dir_names().size(), 2u);
}

} // namespace
