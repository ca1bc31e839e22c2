// The launch sequence in this process, with the player's run and chosen file operations faked.
#include <csignal>

#include "tests/advlaunch/advert_files.h"
#include "advlaunch/advert_journal.h"
#include "advlaunch/advert_sequence.h"
#include "advlaunch/data_files.h"
#include "platform/dos/dos.h"
#include "tests/platform/dos/dos_test_support.h"

namespace {

// Runs the launch sequence against a fake host and compares the files it leaves with what the data
// file table predicts. The fixture writes a stored advert and installs a callback as the player,
// which notes its command line and checks the files it finds. One table-driven test makes single
// file operations fail at computed call numbers, and two helpers predict each row's name and
// content from the step reached. Another raises signals just before chosen operations and expects
// the advert stored again.
const std::string player = "#!/bin/sh\n" + std::string(120, '#') + "\n";
constexpr size_t rows = data_file_table.size();

// The flipped prefix is one byte shorter than the table's count; call numbers and expected
// contents below all build on this length.
size_t prefix_length(size_t row)
{
    return static_cast<size_t>(data_file_table[row].count) - 1;
}

class advert_sequence : public dos_test {
protected:
    void SetUp() override
    {
        dos_test::SetUp();
        write_stored_advert(host, player);
        host.child = [this](const std::vector<std::string>& command) {
            player_command = command;
            // The result is and-ed over the rows, so one mismatch keeps the flag false for the
            // rest of the test.
            for (size_t row = 0; row < rows; ++row)
                player_saw_plain
                    = player_saw_plain && read_file(data_file_table[row].working_name) == plain_content(row, player);
            return 0;
        };
    }

    int run_sequence()
    {
        return exit_code_of([] { show_advert(); });
    }

    void expect_all_stored()
    {
        // The count matters as much as the contents: a leftover record or a file still under its
        // working name would raise it or leave a stored name missing.
        EXPECT_EQ(dir_names().size(), rows);
        for (size_t row = 0; row < rows; ++row)
            EXPECT_EQ(read_file(data_file_table[row].stored_name), stored_content(row, player)) << "row " << row + 1;
    }

    std::vector<std::string> player_command;
    bool player_saw_plain = true;
};

TEST_F(advert_sequence, complete_run_shows_the_plain_advert_and_hides_it_again)
{
    EXPECT_EQ(run_sequence(), 0);
    EXPECT_EQ(player_command, (std::vector<std::string>{"./pramuzet.exe", "pramuzet.act"}));
    EXPECT_TRUE(player_saw_plain);
    EXPECT_EQ(host.output, "");
    expect_all_stored();
}

TEST_F(advert_sequence, player_that_fails_to_start_still_ends_with_0)
{
    host.fail(host_op::run, 1, ENOMEM);
    EXPECT_EQ(run_sequence(), 0);
    expect_all_stored();
}

TEST_F(advert_sequence, missing_3_dat_stops_with_the_error_line_002)
{
    host.remove("3.dat");
    EXPECT_EQ(run_sequence(), 2);
    const auto line = parse_error_line(host.output);
    EXPECT_TRUE(line && line->number == "002") << host.output;
    EXPECT_EQ(read_file("pramuzet.exe"), stored_content(0, player));
    EXPECT_EQ(read_file("pramuzet.act"), stored_content(1, player));
    // Starts at 3 because row 2 is the removed 3.dat; rows 0 and 1 were renamed before the stop
    // and are checked above under their working names.
    for (size_t row = 3; row < rows; ++row)
        EXPECT_EQ(read_file(data_file_table[row].stored_name), stored_content(row, player));
    EXPECT_EQ(dir_names().size(), rows - 1 + 1) << "the record of the showing stays";
    EXPECT_TRUE(host.exists(journal_name));
    EXPECT_TRUE(player_command.empty());
}

// One file operation fails: the step, the row and how many bytes of that row were written.
struct fault_case {
    // The call number nth counts from 1 per kind of operation over the whole run. Steps are 2 for
    // renaming to working names, 3 for unscrambling, 5 for scrambling again and 6 for renaming
    // back; row counts from 0.
    host_op op;
    int nth;
    int step;
    size_t row;
    size_t written;
};

std::vector<fault_case> every_kind_of_fault()
{
    std::vector<fault_case> faults;
    size_t bytes_before = 0, all_bytes = 0;
    for (size_t row = 0; row < rows; ++row)
        all_bytes += prefix_length(row);
    for (size_t row = 0; row < rows; ++row) {
        const int r = static_cast<int>(row), n = static_cast<int>(prefix_length(row));
        faults.push_back({host_op::rename, r + 1, 2, row, 0});
        // The renames back follow one rename per row, so with seven rows the first row's is number
        // 8.
        faults.push_back({host_op::rename, r + 1 + static_cast<int>(rows), 6, row, 0});
        for (const int step : {3, 5}) {
            // Each row opens and closes two handles per pass, so the second pass starts after 14
            // opens. Row 2 in step 5 therefore has opens 19 and 20.
            const int files_before = step == 3 ? 0 : static_cast<int>(2 * rows);
            // Prefixes are read and written one byte per call, so byte totals serve as call
            // numbers: with 440 prefix bytes, step 5 begins at read 441.
            const int reads_before = static_cast<int>(bytes_before + (step == 3 ? 0 : all_bytes));
            // Covers both opens, the first and last byte each way, and both closes. A failure at
            // byte n leaves n - 1 bytes written, while a failing close comes after the full
            // prefix.
            for (const fault_case& f : std::initializer_list<fault_case>{
                     {host_op::open, files_before + 2 * r + 1, step, row, 0},
                     {host_op::open, files_before + 2 * r + 2, step, row, 0},
                     {host_op::read, reads_before + 1, step, row, 0},
                     {host_op::read, reads_before + n, step, row, prefix_length(row) - 1},
                     {host_op::write, reads_before + 1, step, row, 0},
                     {host_op::write, reads_before + n, step, row, prefix_length(row) - 1},
                     {host_op::close, files_before + 2 * r + 1, step, row, prefix_length(row)},
                     {host_op::close, files_before + 2 * r + 2, step, row, prefix_length(row)},
                 })
                faults.push_back(f);
        }
        // Advanced only after both passes of the row, since each pass needs the total of the rows
        // before it.
        bytes_before += prefix_length(row);
    }
    return faults;
}

// What a stop leaves: names and prefixes of each row as the step and row of the stop imply.
std::string expected_content(const fault_case& f, size_t row)
{
    // Flipping the stored prefix gives the plain one. With a 10-byte prefix and 9 bytes written, a
    // stop in step 3 has bytes 0 to 8 plain, and a stop in step 5 has only byte 9 still plain.
    // Steps 2 and 6 touch names alone, so the content is the stored one.
    const std::string stored = stored_content(row, player);
    const size_t n = prefix_length(row);
    if (f.step == 3)
        return row < f.row ? flipped(stored, 0, n) : row == f.row ? flipped(stored, 0, f.written) : stored;
    if (f.step == 5)
        return row < f.row ? stored : row == f.row ? flipped(stored, f.written, n) : flipped(stored, 0, n);
    return stored;
}

bool under_working_name(const fault_case& f, size_t row)
{
    // For a stop at row 2, step 2 has renamed rows 0 and 1, while step 6 has yet to rename back
    // row 2 and those after it.
    return f.step == 3 || f.step == 5 || (f.step == 2 && row < f.row) || (f.step == 6 && row >= f.row);
}

TEST_F(advert_sequence, each_failing_operation_stops_in_the_state_it_reached)
{
    for (const fault_case& f : every_kind_of_fault()) {
        SCOPED_TRACE(testing::Message() << "step " << f.step << ", row " << f.row + 1 << ", op "
                                        << static_cast<int>(f.op) << " #" << f.nth);
        // A fresh host drops the previous case's files, output and callbacks, so the player has to
        // be installed again below.
        host = fake_dos_host{};
        write_stored_advert(host, player);
        dos::clear_pending_io_error();
        host.fail(f.op, f.nth, EIO);
        host.child = [this](const std::vector<std::string>& command) {
            player_command = command;
            return 0;
        };
        player_command.clear();

        EXPECT_EQ(run_sequence(), 162);
        const auto line = parse_error_line(host.output);
        EXPECT_TRUE(line && line->number == "162") << host.output;
        // The player runs between steps 3 and 5, so only the later faults find it already run.
        EXPECT_EQ(!player_command.empty(), f.step > 3);
        // Only a stop at the very first rename leaves every file as it was.
        const bool unchanged = f.step == 2 && f.row == 0;
        EXPECT_EQ(host.exists(journal_name), !unchanged);
        EXPECT_EQ(dir_names().size(), rows + (unchanged ? 0 : 1));
        for (size_t row = 0; row < rows; ++row) {
            const data_file& d = data_file_table[row];
            const char* name = under_working_name(f, row) ? d.working_name : d.stored_name;
            EXPECT_EQ(read_file(name), expected_content(f, row)) << name;
        }
        if (HasFailure())
            return;
    }
}

// A break or termination request is only recorded: the file steps run to their end.
TEST_F(advert_sequence, break_during_the_file_steps_is_held_until_they_end)
{
    struct request {
        int sig;
        host_op op;
        int nth;
        bool player_runs;
    };
    // The numbers lie on both sides of the player: open 14 is the last of the unscrambling and
    // open 15 the first of the scrambling, so only the latter finds the player already run.
    const request requests[] = {
        {SIGTERM, host_op::rename, 3, false},
        {SIGINT, host_op::read, 200, false},
        {SIGHUP, host_op::open, 14, false},
        {SIGINT, host_op::open, 15, true},
        {SIGTERM, host_op::rename, 10, true},
        // Every other signal that would end the launcher, inside the unscramble and the re-scramble:
        // 440 prefix bytes (each count less one) are read and written each way.
        {SIGQUIT, host_op::write, 50, false},
        {SIGPIPE, host_op::write, 120, false},
        {SIGUSR1, host_op::read, 300, false},
        {SIGXFSZ, host_op::write, 400, false},
        {SIGQUIT, host_op::read, 500, true},
        {SIGPIPE, host_op::close, 20, true},
        {SIGUSR1, host_op::write, 700, true},
        {SIGXFSZ, host_op::read, 850, true},
    };
    for (const request& r : requests) {
        SCOPED_TRACE(testing::Message() << "signal " << r.sig << " at op " << static_cast<int>(r.op) << " #" << r.nth);
        host = fake_dos_host{};
        write_stored_advert(host, player);
        host.child = [this](const std::vector<std::string>& command) {
            player_command = command;
            return 0;
        };
        // A raised signal is delivered before raise returns, so the request is already recorded
        // when the chosen operation starts.
        host.before_call = [&](host_op op, int nth) {
            if (op == r.op && nth == r.nth)
                ::raise(r.sig);
        };
        player_command.clear();
        // Must come before the sequence: by default these signals would end the test process
        // itself.
        runtime::start(runtime::signal_policy::hold_to_end);
        EXPECT_EQ(run_sequence(), 255);
        EXPECT_EQ(!player_command.empty(), r.player_runs);
        EXPECT_EQ(host.output, "");
        expect_all_stored();
    }
}

} // namespace
