#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "platform/dos/dos.h"
#include "tests/platform/dos/dos_test_support.h"
#include "tests/support/scoped_environment.h"

namespace {

namespace fs = std::filesystem;

// The command the layer builds, on the in-memory host: a file whose head and execute flag make
// it a host program.
class dos_run_commands : public dos_test {
protected:
    void write_program(const std::string& name, const std::string& text, bool executable = true)
    {
        write_file(name, text);
        host.set_executable(name, executable);
    }
};

const char* const script = "#!/bin/sh\nexit 0\n";

TEST_F(dos_run_commands, host_program_gets_the_tail_split_at_blanks)
{
    write_program("rec.sh", script);
    write_program("BIN/REC", script);
    struct run {
        std::string path, tail;
        std::vector<std::string> argv;
    };
    const std::vector<run> runs = {
        {"rec.sh", "pramuzet.act", {"./rec.sh", "pramuzet.act"}},
        {"REC.SH", "", {"./rec.sh"}},
        {"rec.sh", "  a \t b  ", {"./rec.sh", "a", "b"}},
        {"rec.sh", std::string(200, 'x'), {"./rec.sh", std::string(126, 'x')}},
        {"bin\\rec", "x", {"BIN/REC", "x"}},
    };
    for (const run& r : runs) {
        SCOPED_TRACE(r.path + " " + r.tail);
        host.runs.clear();
        EXPECT_EQ(dos::run_program(r.path, r.tail), 0);
        EXPECT_EQ(host.runs, (std::vector<child_run>{{r.argv.front(), host.cwd(), r.argv}}));
    }
}

TEST_F(dos_run_commands, programs_that_do_not_run)
{
    write_program("rec.sh", script);
    write_program("plain.sh", script, false);
    write_program("data.exe", "just data");
    write_program(std::string(79, 'p'), script);
    dos::record_io_error(7);
    EXPECT_EQ(dos::run_program("missing.exe", ""), 2);
    EXPECT_EQ(dos::run_program("nodir\\rec.sh", ""), 3);
    EXPECT_EQ(dos::run_program("rec", ""), 2) << "no extension is added";
    EXPECT_EQ(dos::run_program("sh", ""), 2) << "no search along PATH";
    EXPECT_EQ(dos::run_program("plain.sh", ""), 11) << "a script without execute bits";
    EXPECT_EQ(dos::run_program("data.exe", ""), 11);
    EXPECT_EQ(dos::run_program(std::string(79, 'p') + "q", ""), 2) << "never cut to another program's name";
    EXPECT_EQ(dos::pending_io_error(), 7);
    EXPECT_TRUE(host.runs.empty());
}

// A folder that can be searched but not listed: its programs run by their exact names only.
TEST_F(dos_run_commands, programs_in_a_folder_that_cannot_be_listed_run_by_their_exact_names)
{
    class unlistable : public fake_dos_host {
    public:
        int list_dir(const std::string& dir, std::vector<std::string>& names) override
        {
            const std::string where = dir == "." ? cwd() : dir;
            return where.find("qv_data") != std::string::npos ? EACCES : fake_dos_host::list_dir(dir, names);
        }
    };
    unlistable shut;
    const scoped_dos_host use(shut);
    shut.write_file("qv_data/c.exe", script);
    shut.set_executable("qv_data/c.exe", true);
    dos::change_dir("C:\\qv_data");
    EXPECT_EQ(dos::pending_io_error(), 0);
    EXPECT_EQ(dos::run_program("c.exe", ""), 0);
    EXPECT_EQ(shut.runs.size(), 1u);
    EXPECT_EQ(dos::run_program("C.EXE", ""), 5) << "another case needs the listing";
    EXPECT_EQ(dos::run_program("e.exe", ""), 5) << "a missing name is not told from a refused listing";
}

void write_program(const std::string& name, const std::string& text, mode_t mode = 0755)
{
    write_file(name, text);
    ::chmod(name.c_str(), mode);
}

// The POSIX host's own child runs: the emulator's session on real descriptors, the child's output,
// environment, terminal and signals.
class dos_run : public posix_dos_test {
protected:
    void SetUp() override
    {
        posix_dos_test::SetUp();
        record = dir + "/record.txt";
        ::setenv("QV_TEST_RECORD", record.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("QV_TEST_RECORD");
        ::unsetenv("QV_DOS_EMULATOR");
        posix_dos_test::TearDown();
    }
    std::string record;
};

// A stand-in emulator: records its arguments and what it was asked to run, talks on both streams.
const char* const emulator
    = "#!/bin/sh\n"
      "{ pwd; echo \"$#\"; echo \"[$1]\"; echo \"audio=$SDL_AUDIODRIVER\"; echo \"video=$SDL_VIDEODRIVER\"; } > "
      "\"$QV_TEST_RECORD\"\n"
      "cp \"$2\" \"$QV_TEST_RECORD.conf\"\n"
      "c=$(sed -n 's/^mount c \"\\(.*\\)\"$/\\1/p' \"$2\"); (cd \"$c\" && pwd -P) > \"$QV_TEST_RECORD.drive\"\n"
      "cat \"$(sed -n 's/^language=//p' \"$2\")\" > \"$QV_TEST_RECORD.messages\"\n"
      "sed -n '/^\\[autoexec\\]/,$p' \"$2\" | tail -n +6 | grep -v '^exit$' | tr '\\n' ' ' >> runs\n"
      "echo >> runs\n"
      "echo 'emulator banner'; echo 'audio complaint' >&2\n";

class dos_run_emulated : public dos_run {
protected:
    void SetUp() override
    {
        dos_run::SetUp();
        host.set_drive_root(dir);
        write_program("emulator.sh", emulator);
        env.set("QV_DOS_EMULATOR", dir + "/emulator.sh");
        env.set("SDL_VIDEODRIVER", "dummy");
        env.set("XDG_STATE_HOME", dir + "/state");
        write_file("GAME.COM", "\xb4\x4c\xcd\x21");
        write_file("tool.exe", "MZ rest of a DOS program");
    }
    std::string config() const { return read_file(record + ".conf"); }
    bool config_has(const std::string& line) const { return config().find("\n" + line + "\n") != std::string::npos; }
    scoped_environment env;
};

TEST_F(dos_run_emulated, a_dos_program_runs_quietly_in_the_emulator_from_the_same_directory)
{
    fs::create_directories("QV_DATA/sub");
    fs::rename("GAME.COM", "QV_DATA/GAME.COM");
    fs::rename("tool.exe", "QV_DATA/sub/tool.exe");
    fs::current_path("QV_DATA");
    env.set("PULSE_SERVER", "unix:/nowhere");
    EXPECT_EQ(dos::run_program("game.com", "pramuzet.act"), 0);
    EXPECT_EQ(read_file(record), dir + "/QV_DATA\n2\n[-conf]\naudio=\nvideo=dummy\n");
    for (const char* line :
        {"machine=svga_s3", "nosound=false", "@echo off", "c:", "cd \\QV_DATA", "game.com pramuzet.act", "exit"})
        EXPECT_TRUE(config_has(line)) << line << " in:\n" << config();
    EXPECT_EQ(read_file(dir + "/state/quorvantile08/dosbox.log"), "emulator banner\naudio complaint\n");

    EXPECT_EQ(read_file(record + ".drive"), dir + "\n") << "drive C: is the DOS layer's root";
    EXPECT_NE(read_file(record + ".messages").find(":SHELL_STARTUP_BEGIN\n.\n"), std::string::npos);

    // What the emulator was given is closed again.
    const size_t descriptors = dir_names("/proc/self/fd").size();
    EXPECT_EQ(dos::run_program("C:\\qv_data//sub\\tool.exe", ""), 0);
    EXPECT_TRUE(config_has("C:\\qv_data\\sub\\tool.exe"));
    EXPECT_EQ(dir_names("/proc/self/fd").size(), descriptors);
    EXPECT_EQ(dir_names(dir + "/state/quorvantile08"), std::vector<std::string>{"dosbox.log"});
}

TEST_F(dos_run_emulated, the_emulator_is_told_where_its_sound_goes)
{
    fs::create_directories("runtime/pulse");
    env.set("XDG_RUNTIME_DIR", dir + "/runtime");
    env.set("PULSE_SERVER", "");
    env.set("SDL_AUDIODRIVER", "");
    std::error_code ec;
    const bool sound_device = fs::exists("/dev/snd", ec) || fs::exists("/dev/dsp", ec);
    if (!sound_device) {
        EXPECT_EQ(dos::run_program("game.com", ""), 0);
        EXPECT_TRUE(read_file(record).ends_with("audio=dummy\nvideo=dummy\n")) << read_file(record);
        EXPECT_TRUE(config_has("nosound=true"));
    }
    // A sound server answers where the runtime folder says; the emulator finds it itself.
    write_file("runtime/pulse/native", "");
    EXPECT_EQ(dos::run_program("game.com", ""), 0);
    EXPECT_TRUE(read_file(record).ends_with("audio=\nvideo=dummy\n")) << read_file(record);
    EXPECT_TRUE(config_has("nosound=false"));
    env.set("SDL_AUDIODRIVER", "disk");
    fs::remove("runtime/pulse/native");
    EXPECT_EQ(dos::run_program("game.com", ""), 0);
    EXPECT_TRUE(read_file(record).ends_with("audio=disk\nvideo=dummy\n")) << "the user's choice stands";
}

TEST_F(dos_run_emulated, consecutive_dos_programs_share_one_session_and_a_host_program_splits_them)
{
    write_file("b.com", "\xcd\x20");
    write_file("c.exe", "MZ");
    write_file("long_name.com", "\xcd\x20");
    write_file("reader.bin", "MZ");
    write_program("host.sh", "#!/bin/sh\necho host >> runs\n");
    const std::string_view paths[]
        = {"game.com", "host.sh", "b.com", "missing.exe", "long_name.com", "reader.bin", "c.exe"};
    const std::vector<uint16_t> results = dos::run_programs(paths, "", dos::display_adapter::ega);
    EXPECT_EQ(results, (std::vector<uint16_t>{0, 0, 0, 2, 2, 11, 0}));
    EXPECT_EQ(read_file("runs"), "game.com \nhost\nb.com c.exe \n");
    EXPECT_TRUE(config_has("machine=ega"));
}

TEST_F(dos_run_emulated, dos_programs_that_cannot_start)
{
    // No one would see it.
    env.set("SDL_VIDEODRIVER", "");
    env.set("DISPLAY", "");
    env.set("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_EQ(dos::run_program("game.com", ""), 11);
    // An X display: the emulator keeps to it, so a display it cannot reach ends it at once.
    env.set("DISPLAY", ":0");
    EXPECT_EQ(dos::run_program("game.com", ""), 0);
    EXPECT_TRUE(read_file(record).ends_with("video=x11\n")) << read_file(record);
    fs::remove(record);
    // A directory on the way that DOS cannot name.
    fs::create_directories("long directory/inner");
    write_file("long directory/inner/x.com", "\xcd\x20");
    EXPECT_EQ(dos::run_program("long directory\\inner\\x.com", ""), 3);
    fs::current_path("long directory/inner");
    EXPECT_EQ(dos::run_program("x.com", ""), 3) << "the current directory cannot be named";
    fs::current_path(dir);
    env.set("QV_DOS_EMULATOR", dir + "/no-such-emulator");
    EXPECT_EQ(dos::run_program("game.com", ""), 11);
    EXPECT_FALSE(fs::exists(record));
}

// The POSIX host's settings for a child: output to a file, extra environment, both undone after.
TEST_F(dos_run, child_output_and_environment_are_set_for_the_child_and_given_back)
{
    const std::string log = dir + "/child.log";
    const std::vector<std::string> talk = {"/bin/sh", "-c", "echo \"out $QV_A $QV_B\"; echo err >&2"};
    scoped_environment env;
    env.set("QV_A", "before");
    env.set("QV_B", "");
    // In a process of its own, with descriptors 1 and 2 closed, as a program may be started.
    const pid_t pid = ::fork();
    if (pid == 0) {
        posix_dos_host child_host;
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
        bool ok = child_host.redirect_child_output(log) == 0;
        child_host.set_child_environment({"QV_A=a", "QV_B=b"});
        ok = ok && child_host.run_child(talk) == 0;
        child_host.set_child_environment({});
        child_host.redirect_child_output("");
        ok = ok && ::fcntl(STDOUT_FILENO, F_GETFD) < 0 && ::fcntl(STDERR_FILENO, F_GETFD) < 0;
        ok = ok && std::string(std::getenv("QV_A")) == "before" && !std::getenv("QV_B");
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the descriptors or variables were not given back";
    EXPECT_EQ(read_file(log), "out a b\nerr\n");
    // With them open, they come back to where they led.
    EXPECT_EQ(host.redirect_child_output(log), 0);
    EXPECT_EQ(host.run_child({"/bin/sh", "-c", "echo again"}), 0);
    EXPECT_EQ(host.redirect_child_output(""), 0);
    EXPECT_EQ(read_file(log), "again\n");
    EXPECT_EQ(host.redirect_child_output(dir + "/no/such/folder/log"), ENOENT);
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

// The keyboard's signals do not end the program while the child runs; a break comes back to it once
// the child has ended, whether the child lived on or the break ended it.
TEST_F(dos_run_signals, keyboard_break_is_left_to_the_child_and_counts_after_it)
{
    write_program("child.sh", "#!/bin/sh\nkill -QUIT $PPID\nkill -INT $PPID\necho survived > survived\n");
    EXPECT_EQ(dos::run_program("child.sh", ""), 0);
    EXPECT_TRUE(fs::exists("survived"));
    EXPECT_TRUE(runtime::break_requested()) << "a break the child lived through";
}

TEST_F(dos_run_signals, a_break_that_ended_the_child_reaches_the_program_afterwards)
{
    write_program("child.sh", "#!/bin/sh\nkill -QUIT $PPID\nkill -INT $$\nsleep 20\n");
    EXPECT_FALSE(runtime::break_requested());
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
