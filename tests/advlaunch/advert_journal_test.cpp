// The record of a showing: its form, and the launcher's repair of a showing that was cut short.
#include <functional>
#include <map>

#include "tests/advlaunch/advert_files.h"
#include "advlaunch/advert_journal.h"
#include "advlaunch/advert_sequence.h"
#include "advlaunch/data_files.h"
#include "platform/dos/dos.h"
#include "tests/platform/dos/dos_test_support.h"

namespace {

using namespace std::string_literals;

const std::string player = "#!/bin/sh\n" + std::string(120, '#') + "\n";
constexpr size_t rows = data_file_table.size();

std::string le(uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// Two entries laid out by hand as the README gives the form; the CRC-32 of the 65-byte body was computed apart from
// this code (Python's zlib.crc32).
const advert_journal small_journal{0xA5,
    {{"1.dat", "pramuzet.exe", journal_entry::kind::regular, true, 120, "\x01\x02\x03"},
        {"3.dat", "clssnd.voc", journal_entry::kind::absent, false, 0, ""}}};
const std::string small_record = "QVAJRNL1" + le(65, 4) + le(0x7c137875, 4) + "\xA5\x02"s + "\x01\x01\x05"s + "1.dat"
    + "\x0c" + "pramuzet.exe" + le(120, 8) + le(3, 2) + "\x01\x02\x03" + "\x00\x00\x05"s + "3.dat" + "\x0a"
    + "clssnd.voc" + le(0, 8) + le(0, 2);

TEST(journal_form, is_laid_out_field_by_field)
{
    EXPECT_EQ(encode_journal(small_journal), small_record);
    EXPECT_EQ(decode_journal(small_record), small_journal);
}

// Whatever a kill while it was written or a damaged disk leaves is refused, never half taken.
TEST(journal_form, a_record_cut_short_or_changed_is_refused)
{
    for (size_t length = 0; length < small_record.size(); ++length)
        EXPECT_FALSE(decode_journal(small_record.substr(0, length))) << "cut to " << length;
    EXPECT_FALSE(decode_journal(small_record + '\0'));
    for (size_t i = 0; i < small_record.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            std::string changed = small_record;
            changed[i] = static_cast<char>(changed[i] ^ (1 << bit));
            EXPECT_FALSE(decode_journal(changed)) << "byte " << i << " bit " << bit;
        }
}

// A record with a good checksum still names only bare DOS names in the current directory.
TEST(journal_form, names_outside_the_directory_are_refused)
{
    for (const std::string name : {"../1.dat", "a/b", "C:1.dat", "..", "", "verylongname.dat", "a\\b"}) {
        advert_journal journal = small_journal;
        journal.entries[0].working_name = name;
        EXPECT_FALSE(decode_journal(encode_journal(journal))) << name;
    }
}

class advert_journal_test : public dos_test {
protected:
    void SetUp() override
    {
        dos_test::SetUp();
        write_stored_advert(host, player);
        host.child = [](const std::vector<std::string>&) { return 0; };
    }

    int run_sequence()
    {
        return exit_code_of([] { show_advert(); });
    }

    // Every file under its stored name as stored, and nothing else in the directory.
    void expect_all_stored() { expect_all_stored(host); }
    static void expect_all_stored(const fake_dos_host& on)
    {
        std::vector<std::string> names;
        for (const data_file& row : data_file_table)
            names.push_back(row.stored_name);
        EXPECT_EQ(on.dir_names(), names);
        for (size_t row = 0; row < rows; ++row)
            EXPECT_EQ(on.read_file(data_file_table[row].stored_name), stored_content(row, player)) << "row " << row + 1;
    }

    // Names and contents; a file that is not regular by its type alone.
    std::map<std::string, std::string> snapshot()
    {
        std::map<std::string, std::string> files;
        for (const std::string& name : dir_names())
            files[name] = host.is_regular(name) ? read_file(name) : "(not a regular file)";
        return files;
    }
};

TEST_F(advert_journal_test, a_complete_showing_leaves_no_record)
{
    bool recorded_while_playing = false;
    host.child = [&](const std::vector<std::string>&) {
        const auto journal = decode_journal(read_file(journal_name));
        recorded_while_playing = journal && journal->entries.size() == rows && journal->key == prefix_key
            && journal->entries[1].prefix == stored_content(1, player).substr(0, 186);
        return 0;
    };
    EXPECT_EQ(run_sequence(), 0);
    EXPECT_TRUE(recorded_while_playing);
    expect_all_stored();
}

// An error stop that leaves files revealed keeps the record; the next run puts them back first and
// then meets the same error.
TEST_F(advert_journal_test, a_stop_is_met_again_by_the_next_run)
{
    struct spoiled {
        const char* what;
        std::function<void()> spoil;
        int code;
    };
    const spoiled cases[] = {
        {"missing 3.dat", [this] { host.remove("3.dat"); }, 2},
        {"a plain clssnd.voc", [this] { write_file("clssnd.voc", "plain"); }, 5},
        {"a short 5.dat", [this] { write_file("5.dat", "0123456789"); }, 100},
        {"a FIFO as 4.dat", [this] { host.remove("4.dat"), host.add_special("4.dat"); }, 5},
    };
    for (const spoiled& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : dir_names())
            host.remove(name);
        write_stored_advert(host, player);
        c.spoil();
        dos::clear_pending_io_error();
        EXPECT_EQ(run_sequence(), c.code);
        ASSERT_TRUE(host.exists(journal_name));
        const auto after_first = snapshot();
        for (int again = 0; again < 2; ++again) {
            dos::clear_pending_io_error();
            host.output.clear();
            EXPECT_EQ(run_sequence(), c.code);
            const auto line = parse_error_line(host.output);
            EXPECT_TRUE(line && std::stoi(line->number) == c.code) << host.output;
            EXPECT_EQ(snapshot(), after_first);
        }
    }
}

// A file put in the way of a way back during the showing: the file it blocks stays revealed, every
// other one goes back, and once the way is free the next run puts back the last one.
TEST_F(advert_journal_test, a_file_that_cannot_go_back_keeps_the_record)
{
    host.child = [this](const std::vector<std::string>&) {
        write_file("5.DAT", "in the way");
        return 0;
    };
    EXPECT_EQ(run_sequence(), 5);
    host.child = nullptr;
    const repair_result first = repair_from_journal(host);
    EXPECT_EQ(first.result, repair_result::outcome::failed);
    EXPECT_EQ(first.error, 5);
    EXPECT_EQ(first.name, "close.fli");
    EXPECT_EQ(read_file("close.fli"), stored_content(4, player));
    EXPECT_TRUE(host.exists(journal_name));
    host.remove("5.DAT");
    dos::clear_pending_io_error();
    EXPECT_EQ(run_sequence(), 0);
    expect_all_stored();
}

// 5.DAT beside 5.dat would refuse row 5's way back: the launcher stops before its first change.
TEST_F(advert_journal_test, a_case_variant_of_a_stored_name_stops_before_anything_changes)
{
    write_file("5.DAT", "in the way");
    const auto before = snapshot();
    EXPECT_EQ(run_sequence(), 5);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(host.runs.empty());
}

// The record goes only after every changed file and the folder are flushed, and its removal is
// flushed too: after a showing, and after a repair.
TEST_F(advert_journal_test, the_record_goes_only_after_everything_is_on_the_disk)
{
    EXPECT_EQ(run_sequence(), 0);
    const std::string record = host.cwd() + "/" + journal_name;
    EXPECT_EQ(durable_order_fault(host.operations, host.cwd(), record), "");
    host.operations.clear();
    host.child = [](const std::vector<std::string>&) -> int { throw program_end{9}; };
    EXPECT_EQ(run_sequence(), 9);
    host.operations.clear();
    EXPECT_EQ(repair_from_journal(host).result, repair_result::outcome::repaired);
    EXPECT_EQ(durable_order_fault(host.operations, host.cwd(), record), "");
    expect_all_stored();
}

// The checker itself: a removal before the flushes, or one never flushed, is found.
TEST(durable_order, finds_a_record_removed_too_early)
{
    const std::string d = "/d", r = "/d/.r";
    EXPECT_EQ(durable_order_fault({"create /d/.r", "sync /d/.r", "sync /d", "rename /d/a /d/b", "write /d/b",
                                      "sync /d/b", "sync /d", "remove /d/.r", "sync /d"},
                  d, r),
        "");
    EXPECT_NE(durable_order_fault({"write /d/a", "rename /d/a /d/b", "sync /d", "remove /d/.r", "sync /d"}, d, r), "");
    EXPECT_NE(durable_order_fault({"rename /d/a /d/b", "sync /d/b", "remove /d/.r", "sync /d"}, d, r), "");
    EXPECT_NE(durable_order_fault({"write /d/a", "sync /d/a", "sync /d", "remove /d/.r"}, d, r), "");
}

// Under the launcher's own rule of names: 1.DAT showed as PRAMUZET.EXE and goes back as 1.DAT.
TEST_F(advert_journal_test, repair_keeps_the_case_on_disk)
{
    host.rename("1.dat", "1.DAT");
    host.child = [](const std::vector<std::string>&) -> int { throw program_end{9}; };
    EXPECT_EQ(run_sequence(), 9);
    EXPECT_TRUE(host.exists("PRAMUZET.EXE"));
    EXPECT_EQ(repair_from_journal(host).result, repair_result::outcome::repaired);
    EXPECT_EQ(read_file("1.DAT"), stored_content(0, player));
    host.rename("1.DAT", "1.dat");
    expect_all_stored();
}

// Only what is recognisably the advert's is touched: a file of another length, or whose prefix
// bytes are neither stored nor plain, is someone else's.
TEST_F(advert_journal_test, repair_leaves_other_files_alone)
{
    host.child = [](const std::vector<std::string>&) -> int { throw program_end{9}; };
    EXPECT_EQ(run_sequence(), 9);
    write_file("magic.voc", plain_content(3, player) + "longer");
    std::string changed = plain_content(5, player);
    changed[3] = static_cast<char>(changed[3] ^ 0x01);
    write_file("pro.fli", changed);
    const repair_result repair = repair_from_journal(host);
    EXPECT_EQ(repair.result, repair_result::outcome::repaired);
    EXPECT_EQ(repair.put_back.size(), rows - 2);
    EXPECT_EQ(read_file("magic.voc"), plain_content(3, player) + "longer");
    EXPECT_EQ(read_file("pro.fli"), changed);
    EXPECT_FALSE(host.exists(journal_name));
    EXPECT_FALSE(host.exists("4.dat") || host.exists("6.dat"));
}

TEST_F(advert_journal_test, a_record_cut_short_is_dropped_and_the_showing_runs)
{
    const std::string record = encode_journal(*journal_of_stored_files(host));
    for (const size_t length : {size_t{0}, size_t{10}, record.size() / 2, record.size() - 1}) {
        SCOPED_TRACE(length);
        write_file(journal_name, record.substr(0, length));
        EXPECT_EQ(run_sequence(), 0);
        expect_all_stored();
    }
}

// A record the launcher cannot read or trust while files lie revealed is all there is to put them
// back from: the launcher stops with its number and touches nothing, the record kept.
TEST_F(advert_journal_test, a_record_it_cannot_trust_stops_the_launcher)
{
    struct untrusted {
        const char* what;
        std::function<void(fake_dos_host&, std::string)> spoil; // given the record
        int code;
    };
    const untrusted cases[] = {
        {"cut short", [](fake_dos_host& h, std::string r) { h.write_file(journal_name, r.substr(0, r.size() / 2)); },
            154},
        {"another key",
            [](fake_dos_host& h, const std::string& r) {
                advert_journal journal = *decode_journal(r);
                journal.key = static_cast<uint8_t>(prefix_key ^ 1);
                h.write_file(journal_name, encode_journal(journal));
            },
            154},
        {"a prefix longer than the table's",
            [](fake_dos_host& h, const std::string& r) {
                advert_journal journal = *decode_journal(r);
                journal.entries[4].prefix += "x";
                h.write_file(journal_name, encode_journal(journal));
            },
            154},
        {"a directory", [](fake_dos_host& h, const std::string&) { h.remove(journal_name), h.add_dir(journal_name); },
            5},
    };
    for (const untrusted& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : dir_names())
            host.remove(name);
        write_stored_advert(host, player);
        host.child = [](const std::vector<std::string>&) -> int { throw program_end{9}; };
        dos::clear_pending_io_error();
        EXPECT_EQ(run_sequence(), 9);
        c.spoil(host, read_file(journal_name));
        const auto before = snapshot();
        host.child = nullptr;
        dos::clear_pending_io_error();
        host.output.clear();
        EXPECT_EQ(run_sequence(), c.code);
        const auto line = parse_error_line(host.output);
        EXPECT_TRUE(line && std::stoi(line->number) == c.code) << host.output;
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(host.runs.size() == 1) << "the player is not run again";
        host.runs.clear();
    }
}

// Where the record cannot be written the showing goes on exactly as before, stops included.
TEST_F(advert_journal_test, without_a_record_the_showing_goes_on)
{
    class full_disk : public fake_dos_host {
    public:
        int create_file(const std::string&, std::string_view, bool) override { return ENOSPC; }
    } full;
    full.child = [](const std::vector<std::string>&) { return 0; };
    write_stored_advert(full, player);
    const scoped_dos_host use(full);
    EXPECT_EQ(run_sequence(), 0);
    expect_all_stored(full);
    full.remove("3.dat");
    EXPECT_EQ(run_sequence(), 2);
    EXPECT_EQ(full.dir_names().size(), rows - 1);
    EXPECT_TRUE(full.exists("pramuzet.act") && !full.exists(journal_name));
}

// A kill at a fixed point of the showing: the showing goes no further and the tree stays as it
// was there; then the launcher runs again.
struct kill_point {
    host_op op;
    int nth; // the call of op before which the showing is killed; 0: while the player runs
};

struct killed { };

TEST_F(advert_journal_test, a_kill_at_any_point_is_undone_by_the_next_run)
{
    const kill_point points[] = {
        {host_op::rename, 1}, // recorded, nothing changed
        {host_op::rename, 4}, // revealing
        {host_op::open, 1}, // all revealed, all scrambled
        {host_op::write, 50}, // half way through 1.dat's prefix
        {host_op::write, 300}, // in 3.dat's
        {host_op::close, 14}, // the last unscrambled file not yet closed
        {host_op::run, 0}, // during the player
        {host_op::write, 441}, // scrambling again
        {host_op::write, 700},
        {host_op::write, 880},
        {host_op::rename, 8}, // hiding
        {host_op::rename, 14},
    };
    for (const kill_point& p : points) {
        SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(p.op) << " #" << p.nth);
        host = fake_dos_host{};
        write_stored_advert(host, player);
        host.before_call = [&](host_op op, int nth) {
            if (op == p.op && nth == p.nth)
                throw killed{};
        };
        host.child = [&](const std::vector<std::string>&) -> int {
            if (p.nth == 0)
                throw killed{};
            return 0;
        };
        dos::clear_pending_io_error();
        EXPECT_THROW(show_advert(), killed);
        EXPECT_TRUE(host.exists(journal_name));
        host.before_call = {};
        host.child = [](const std::vector<std::string>&) { return 0; };
        dos::clear_pending_io_error();
        EXPECT_EQ(run_sequence(), 0);
        expect_all_stored();
        if (HasFailure())
            return;
    }
}

} // namespace
