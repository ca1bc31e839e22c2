#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "platform/dos/dos.h"
#include "tests/platform/dos/dos_test_support.h"

namespace {

namespace fs = std::filesystem;

// Writes its directory, its argument count and each argument in brackets to $QV_TEST_RECORD.
const char* const recorder
    = "#!/bin/sh\n"
      "{ pwd; echo \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"$QV_TEST_RECORD\"\n";

void write_program(const std::string& name, const std::string& text, mode_t mode = 0755)
{
    write_file(name, text);
    ::chmod(name.c_str(), mode);
}

class dos_run : public dos_test {
protected:
    void SetUp() override
    {
        dos_test::SetUp();
        record = dir + "/record.txt";
        ::setenv("QV_TEST_RECORD", record.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("QV_TEST_RECORD");
        ::unsetenv("QV_DOS_EMULATOR");
        dos_test::TearDown();
    }
    std::string record;
};

TEST_F(dos_run, host_program_gets_the_tail_split_at_blanks)
{
    write_program("rec.sh", recorder);
    fs::create_directory("BIN");
    write_program("BIN/REC", recorder);
    struct run {
        std::string path, tail, recorded_args;
    };
    const std::vector<run> runs = {
        {"rec.sh", "pramuzet.act", "1\n[pramuzet.act]\n"},
        {"REC.SH", "", "0\n"},
        {"rec.sh", "  a \t b  ", "2\n[a]\n[b]\n"},
        {"rec.sh", std::string(200, 'x'), "1\n[" + std::string(126, 'x') + "]\n"},
        {"bin\\rec", "x", "1\n[x]\n"},
    };
    for (const run& r : runs) {
        SCOPED_TRACE(r.path + " " + r.tail);
        fs::remove(record);
        EXPECT_EQ(dos::run_program(r.path, r.tail), 0);
        EXPECT_EQ(read_file(record), dir + "\n" + r.recorded_args);
    }
}

TEST_F(dos_run, programs_that_do_not_run)
{
    write_program("rec.sh", recorder);
    write_program("plain.sh", recorder, 0644);
    write_program("data.exe", "just data", 0755);
    write_program(std::string(79, 'p'), recorder);
    dos::record_io_error(7);
    EXPECT_EQ(dos::run_program("missing.exe", ""), 2);
    EXPECT_EQ(dos::run_program("nodir\\rec.sh", ""), 3);
    EXPECT_EQ(dos::run_program("rec", ""), 2) << "no extension is added";
    EXPECT_EQ(dos::run_program("sh", ""), 2) << "no search along PATH";
    EXPECT_EQ(dos::run_program("plain.sh", ""), 11) << "a script without execute bits";
    EXPECT_EQ(dos::run_program("data.exe", ""), 11);
    EXPECT_EQ(dos::run_program(std::string(79, 'p') + "q", ""), 2) << "never cut to another program's name";
    EXPECT_EQ(dos::pending_io_error(), 7);
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(dos_run, dos_program_goes_to_the_emulator)
{
    write_program("emulator.sh", recorder);
    write_file("GAME.COM", "\xb4\x4c\xcd\x21");
    fs::create_directory("sub");
    write_file("sub/tool.exe", "MZ rest of a DOS program");
    ::setenv("QV_DOS_EMULATOR", (dir + "/emulator.sh").c_str(), 1);
    EXPECT_EQ(dos::run_program("game.com", "pramuzet.act"), 0);
    const std::string mounts = "[-c]\n[mount c \"" + dir + "\"]\n[-c]\n[mount d \"";
    EXPECT_EQ(read_file(record),
        dir + "\n11\n[-noautoexec]\n" + mounts + dir
            + "\"]\n[-c]\n[c:]\n[-c]\n[d:\\GAME.COM pramuzet.act]\n[-c]\n[exit]\n");
    EXPECT_EQ(dos::run_program("sub\\tool.exe", ""), 0);
    EXPECT_EQ(read_file(record),
        dir + "\n11\n[-noautoexec]\n" + mounts + dir + "/sub/\"]\n[-c]\n[c:]\n[-c]\n[d:\\tool.exe ]\n[-c]\n[exit]\n");
    ::setenv("QV_DOS_EMULATOR", (dir + "/no-such-emulator").c_str(), 1);
    EXPECT_EQ(dos::run_program("game.com", ""), 11);
}

TEST_F(dos_run, terminal_hand_over_surrounds_the_child)
{
    write_program("rec.sh", "#!/bin/sh\necho child >> \"$QV_TEST_RECORD\"\n");
    runtime::set_child_hooks(
        [&] { write_file(record, "before\n"); }, [&] { write_file(record, read_file(record) + "after\n"); });
    EXPECT_EQ(dos::run_program("rec.sh", ""), 0);
    EXPECT_EQ(read_file(record), "before\nchild\nafter\n");
}

// The break handling taken over at the start sees what reached the program while the child ran.
class dos_run_signals : public dos_run {
protected:
    void SetUp() override
    {
        dos_run::SetUp();
        runtime::start(runtime::signal_policy::hold_to_end);
    }
    void TearDown() override
    {
        exit_code_of([] { dos::terminate_program(0); }); // gives the handlers back
        dos_run::TearDown();
    }
};

TEST_F(dos_run_signals, termination_request_goes_to_the_child_and_then_to_the_program)
{
    write_program("child.sh",
        "#!/bin/sh\n"
        "trap 'echo got > got; kill $pid; exit 0' TERM\n"
        "kill -TERM $PPID\n"
        "sleep 20 </dev/null >/dev/null 2>&1 &\n"
        "pid=$!\n"
        "wait\n");
    EXPECT_EQ(dos::run_program("child.sh", ""), 0);
    EXPECT_TRUE(fs::exists("got")) << "the child did not get the request";
    EXPECT_TRUE(runtime::break_requested());
}

TEST_F(dos_run_signals, keyboard_break_is_left_to_the_child)
{
    write_program("child.sh", "#!/bin/sh\nkill -INT $PPID\nkill -QUIT $PPID\necho survived > survived\n");
    EXPECT_EQ(dos::run_program("child.sh", ""), 0);
    EXPECT_TRUE(fs::exists("survived"));
    EXPECT_FALSE(runtime::break_requested());
    // A break that ended the child reaches the program afterwards.
    write_program("child.sh", "#!/bin/sh\nkill -INT $$\nsleep 20\n");
    EXPECT_EQ(dos::run_program("child.sh", ""), 0);
    EXPECT_TRUE(runtime::break_requested());
}

TEST_F(dos_run_signals, handlers_before_the_child_are_back_afterwards)
{
    write_program("child.sh", "#!/bin/sh\n");
    struct sigaction before[3], after[3];
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i)
        sigaction(signals[i], nullptr, &before[i]);
    EXPECT_EQ(dos::run_program("child.sh", ""), 0);
    for (int i = 0; i < 3; ++i) {
        sigaction(signals[i], nullptr, &after[i]);
        EXPECT_EQ(after[i].sa_handler, before[i].sa_handler);
        EXPECT_NE(after[i].sa_handler, SIG_DFL);
    }
    EXPECT_FALSE(runtime::break_requested());
}

} // namespace
