/*
 * Checks how a DOS command, given as a path and a tail, is turned into a child process, first on
 * an in-memory host and then with real children on the POSIX host. A script with execute rights is
 * started directly, a DOS program goes into an emulator session described by a generated
 * configuration, and anything else comes back as a DOS error number. In-memory tests read what the
 * fake host noted down, while real ones use small shell scripts that leave files behind. Host,
 * environment, child hooks and signal handlers belong to the whole process, so fixtures set them
 * before a run, and tests that close descriptors work in a forked copy.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/dos/dos.h"
#include "platform/dos/posix_dos_host.h"
#include "tests/platform/dos/dos_test_support.h"
#include "tests/support/scoped_environment.h"

namespace {

namespace fs = std::filesystem;

// The command the layer builds, on the in-memory host: a file whose head and execute flag make
// it a host program.
class dos_run_commands : public dos_test {
protected:
    // Text and execute flag are set separately because the run decision needs both: the same
    // script with the flag off is refused with 11.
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
    // A program in the current directory gets "./" in front, so its name has a slash and cannot be
    // taken for one to look up along PATH. BIN/REC already has a slash and is passed in its stored
    // case although it was asked for as bin\rec. Runs of blanks and tabs separate arguments
    // without making empty ones, and a tail of 200 characters arrives as its first 126.
    const std::vector<run> runs = {
        {"rec.sh", "pramuzet.act", {"./rec.sh", "pramuzet.act"}},
        {"REC.SH", "", {"./rec.sh"}},
        {"rec.sh", "  a \t b  ", {"./rec.sh", "a", "b"}},
        {"rec.sh", std::string(200, 'x'), {"./rec.sh", std::string(126, 'x')}},
        {"bin\\rec", "x", {"BIN/REC", "x"}},
    };
    for (const run& r : runs) {
        SCOPED_TRACE(r.path + " " + r.tail);
        // The host adds to this list with each run, so without clearing it the comparison below
        // would also see the earlier cases.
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
    // The name asked for later is this one plus a "q", 80 characters in all. If the layer cut
    // names to 79 it would start this program instead of answering 2.
    write_program(std::string(79, 'p'), script);
    // Plants an error that must still be pending at the end: a failed run reports through its
    // return value and leaves the pending I/O error alone.
    dos::record_io_error(7);
    // The results tell the failures apart: 2 for a file that is not there, 3 for a folder on the
    // way that is not there, 11 for a file that exists but cannot be run.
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
            // The current directory may be asked for as ".", which does not contain the folder's
            // name. Without putting the full path in its place, the listing would be allowed after
            // the change of directory and the refusal would not be tested.
            const std::string where = dir == "." ? cwd() : dir;
            return where.find("qv_data") != std::string::npos ? EACCES : fake_dos_host::list_dir(dir, names);
        }
    };
    unlistable shut;
    // Calls into the layer now reach this host and not the fixture's. It is declared after the
    // host it refers to, so it is destroyed first.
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

// For the tests on real files. The mode is set by chmod after writing, so the execute bits do not
// depend on the umask. Inside dos_run_commands the member of the same name hides this function.
void write_program(const std::string& name, const std::string& text, mode_t mode = 0755)
{
    write_file(name, text);
    ::chmod(name.c_str(), mode);
}

// The emulator's session asks the host alone for the variables, devices and folders it decides by.
TEST(emulator_session_on_a_host, what_the_emulator_is_told_follows_the_hosts_variables_and_devices)
{
    using variables = std::map<std::string, std::string>;
    const variables usual = {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_STATE_HOME", "/state"}};
    const std::string log = "/state/quorvantile08/dosbox.log";
    // A playback device is told by the final "p" of its name: pcmC1D0p selects alsa, while
    // pcmC0D0c alone does not and /dev/dsp is used. A sound server, found by its socket or by
    // PULSE_SERVER, turns sound on without a driver being named, even beside a playback device.
    // The sequencer device decides the MIDI line separately.
    const struct {
        const char* what;
        variables environment;
        std::vector<std::string> devices; // special files
        std::vector<std::string> child_environment;
        // The log lies under XDG_STATE_HOME, or under .local/state in HOME when that is not set. A
        // relative value such as "state" is not used, so with no HOME either the output goes to
        // /dev/null.
        std::string output;
        std::vector<std::string> lines; // in the configuration
    } cases[] = {
        {"no sound at all", usual, {}, {"SDL_AUDIODRIVER=dummy"}, log,
            {"nosound=true", "mididevice=none", "captures=/state/quorvantile08/captures"}},
        {"a playback device", usual, {"/dev/snd/pcmC0D0c", "/dev/snd/pcmC1D0p", "/dev/snd/seq"},
            {"SDL_AUDIODRIVER=alsa"}, log, {"nosound=false", "mididevice=default"}},
        {"a capture device only, and the old sound device", usual, {"/dev/snd/pcmC0D0c", "/dev/dsp"},
            {"SDL_AUDIODRIVER=dsp"}, log, {"nosound=false", "mididevice=none"}},
        {"a sound server's socket",
            {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_STATE_HOME", "/state"}, {"XDG_RUNTIME_DIR", "/run/user/7"}},
            {"/run/user/7/pipewire-0", "/dev/snd/pcmC0D0p"}, {}, log, {"nosound=false"}},
        {"a socket of the other sound server",
            {{"SDL_VIDEODRIVER", "dummy"}, {"XDG_STATE_HOME", "/state"}, {"XDG_RUNTIME_DIR", "/run/user/7"}},
            {"/run/user/7/pulse/native"}, {}, log, {"nosound=false"}},
        {"the user's sound driver", {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "disk"}, {"HOME", "/home/u"}},
            {}, {}, "/home/u/.local/state/quorvantile08/dosbox.log", {"nosound=false"}},
        {"an X display and no state folder", {{"DISPLAY", ":0"}, {"PULSE_SERVER", "x"}, {"XDG_STATE_HOME", "state"}},
            {"/dev/null"}, {"SDL_VIDEODRIVER=x11"}, "/dev/null", {"nosound=false"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake_dos_host host("/MAG");
        const scoped_dos_host use(host);
        host.environment = c.environment;
        for (const std::string& device : c.devices)
            host.add_special(device);
        host.write_file("GAME.COM", "\xcd\x20");
        std::string config;
        // Runs in place of the emulator. The arguments are program, "-conf" and path, so index 2
        // leads to the configuration. It is copied here, while the child is supposed to be reading
        // it, and the 0 returned stands for the child's success.
        host.child = [&](const std::vector<std::string>& argv) {
            config = host.shared_texts.at(argv.at(2));
            return 0;
        };
        EXPECT_EQ(dos::run_program("game.com", ""), 0);
        ASSERT_EQ(host.runs.size(), 1u);
        EXPECT_EQ(host.runs.front().argv.front(), "dosbox");
        EXPECT_EQ(host.child_environment, c.child_environment);
        EXPECT_EQ(host.child_output, c.output);
        // The line is searched with its line breaks on both sides, so a setting counts when it
        // fills a whole line and not when it is part of a longer one.
        for (const std::string& line : c.lines)
            EXPECT_NE(config.find("\n" + line + "\n"), std::string::npos) << line << " in:\n" << config;
        // Captures need the state folder just as the log does, so the setting must be absent when
        // the output goes to /dev/null.
        EXPECT_EQ(config.find("\ncaptures=") != std::string::npos, c.output != "/dev/null");
        EXPECT_NE(config.find("\nmount c \"/MAG\"\n"), std::string::npos) << config;
        EXPECT_EQ(host.open_handles(), 0u);
    }
}

// A host that cannot give the emulator what it reads: its programs cannot run, nothing stays open.
TEST(emulator_session_on_a_host, a_session_without_its_files_runs_nothing_and_leaves_nothing_open)
{
    class failing_share : public fake_dos_host {
    public:
        using fake_dos_host::fake_dos_host;
        // Counts the requests and refuses the one whose number is failing_text, before a handle or
        // path is handed out. The count starts at 1 with the first request, so the initial
        // failing_text of 0 refuses none.
        int share_text(const std::string& name, std::string_view text, int& handle, std::string& path) override
        {
            return ++texts == failing_text ? EMFILE : fake_dos_host::share_text(name, text, handle, path);
        }
        int texts = 0;
        int failing_text = 0;
    };
    // A session shares two texts. Refusing the second is the harder case, because the handle of
    // the first is already open and has to be closed on the way out.
    for (const int failing_text : {1, 2}) {
        SCOPED_TRACE(failing_text);
        failing_share host("/MAG");
        const scoped_dos_host use(host);
        host.failing_text = failing_text;
        host.environment = {{"SDL_VIDEODRIVER", "dummy"}};
        host.write_file("GAME.COM", "\xcd\x20");
        EXPECT_EQ(dos::run_program("game.com", ""), 11);
        EXPECT_TRUE(host.runs.empty());
        // The first refusal ends the attempt: with failing_text 1 the second text is not even
        // requested.
        EXPECT_EQ(host.texts, failing_text);
        EXPECT_EQ(host.open_handles(), 0u);
    }
}

// The POSIX host's own child runs: the emulator's session on real descriptors, the child's output,
// environment, terminal and signals.
class dos_run : public posix_dos_test {
protected:
    // The record's path travels in the environment, which children inherit, so the scripts find it
    // from whatever directory they are started in.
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

// Gives each test a DOS drive in its own folder and the script above as emulator. The script
// leaves its findings in files named after the record: .conf is a copy of the configuration,
// .drive the folder mounted as C:, .messages the language file. It also adds a line to "runs" in
// its current directory, made of the autoexec commands from the sixth line on without "exit", so
// one line there means one session.
class dos_run_emulated : public dos_run {
protected:
    void SetUp() override
    {
        dos_run::SetUp();
        host.set_drive_root(dir);
        write_program("emulator.sh", emulator);
        // Replaces the "dosbox" that is started when this variable is not set.
        env.set("QV_DOS_EMULATOR", dir + "/emulator.sh");
        // A video driver must be known before a session starts. Without this line the tests would
        // depend on the display of the machine they run on.
        env.set("SDL_VIDEODRIVER", "dummy");
        env.set("XDG_STATE_HOME", dir + "/state");
        write_file("GAME.COM", "\xb4\x4c\xcd\x21");
        write_file("tool.exe", "MZ rest of a DOS program");
    }
    // Reads the copy made by the latest emulator run. A run that does not reach the emulator
    // leaves the copy of the one before.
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
    // Naming a sound server keeps the expected "audio=" line independent of the sound devices this
    // machine has.
    env.set("PULSE_SERVER", "unix:/nowhere");
    EXPECT_EQ(dos::run_program("game.com", "pramuzet.act"), 0);
    // The emulator starts in the program's current directory with two arguments, the option and
    // the configuration's path.
    EXPECT_EQ(read_file(record), dir + "/QV_DATA\n2\n[-conf]\naudio=\nvideo=dummy\n");
    for (const char* line :
        {"machine=svga_s3", "nosound=false", "@echo off", "c:", "cd \\QV_DATA", "game.com pramuzet.act", "exit"})
        EXPECT_TRUE(config_has(line)) << line << " in:\n" << config();
    // Both streams end up in the one log, in the order they were written.
    EXPECT_EQ(read_file(dir + "/state/quorvantile08/dosbox.log"), "emulator banner\naudio complaint\n");

    EXPECT_EQ(read_file(record + ".drive"), dir + "\n") << "drive C: is the DOS layer's root";
    // The name is followed at once by the dot that closes a message, so the emulator's startup
    // text is empty.
    EXPECT_NE(read_file(record + ".messages").find(":SHELL_STARTUP_BEGIN\n.\n"), std::string::npos);

    // What the emulator was given is closed again.
    const size_t descriptors = dir_names("/proc/self/fd").size();
    // Slashes of both kinds and doubled ones become single backslashes in the command, while the
    // letters stay as typed: C:\qv_data//sub\tool.exe is run as C:\qv_data\sub\tool.exe.
    EXPECT_EQ(dos::run_program("C:\\qv_data//sub\\tool.exe", ""), 0);
    EXPECT_TRUE(config_has("C:\\qv_data\\sub\\tool.exe"));
    // The listing opens a descriptor of its own, but it does so in both counts, so equal numbers
    // mean that the run left none behind.
    EXPECT_EQ(dir_names("/proc/self/fd").size(), descriptors);
    // After two sessions the state folder holds just the log: the configuration and messages were
    // not left there as files.
    EXPECT_EQ(dir_names(dir + "/state/quorvantile08"), std::vector<std::string>{"dosbox.log"});
}

// Started with descriptors 0-2 closed, the program's own descriptors for the emulator stay clear of
// those that take the emulator's output.
TEST_F(dos_run_emulated, started_without_standard_streams_the_emulator_gets_all_it_reads)
{
    // The streams are closed in a forked copy, because the test program still needs its own.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60); // its time limit
        // A new descriptor takes the lowest free number. With these three closed, the
        // configuration could land on 1 or 2 and be overwritten when the child's output is put
        // there.
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::close(fd);
        // An exception must not travel up into the test framework's code in the copy, and _exit
        // keeps it from running the parent's exit handlers or flushing its buffers a second time.
        try {
            ::_exit(dos::run_program("game.com", "x") == 0 ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A copy stopped by its alarm ends by a signal, not by an exit, so a hang fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(config_has("game.com x")) << config();
    EXPECT_EQ(read_file(record + ".drive"), dir + "\n");
    EXPECT_NE(read_file(record + ".messages").find(":SHELL_STARTUP_BEGIN\n.\n"), std::string::npos);
    EXPECT_EQ(read_file(dir + "/state/quorvantile08/dosbox.log"), "emulator banner\naudio complaint\n");
}

TEST_F(dos_run_emulated, the_emulator_is_told_where_its_sound_goes)
{
    fs::create_directories("runtime/pulse");
    env.set("XDG_RUNTIME_DIR", dir + "/runtime");
    env.set("PULSE_SERVER", "");
    env.set("SDL_AUDIODRIVER", "");
    std::error_code ec;
    // The POSIX host looks at the machine's real devices, which a test cannot hide. The silent
    // case is therefore checked just where neither of them exists.
    const bool sound_device = fs::exists("/dev/snd", ec) || fs::exists("/dev/dsp", ec);
    if (!sound_device) {
        EXPECT_EQ(dos::run_program("game.com", ""), 0);
        EXPECT_TRUE(read_file(record).ends_with("audio=dummy\nvideo=dummy\n")) << read_file(record);
        EXPECT_TRUE(config_has("nosound=true"));
    }
    // A sound server answers where the runtime folder says; the emulator finds it itself.
    write_file("runtime/pulse/native", "");
    // An ordinary file at the socket's path is enough, so the decision rests on the path being
    // there and not on a connection.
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
    // Two sessions come out of this list. host.sh ends the first, while the three refused names
    // between b.com and c.exe do not end the second. long_name has nine characters, one more than
    // a DOS name can hold, so it counts as not found. reader.bin begins like c.exe but lacks a
    // program's extension, which gives 11.
    const std::string_view paths[]
        = {"game.com", "host.sh", "b.com", "missing.exe", "long_name.com", "reader.bin", "c.exe"};
    // There is one result for each path, in the order of the list, and a refused program does not
    // stop those after it.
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
    // A Wayland display alone does not count as a place to show the program.
    env.set("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_EQ(dos::run_program("game.com", ""), 11);
    // An X display: the emulator keeps to it, so a display it cannot reach ends it at once.
    env.set("DISPLAY", ":0");
    EXPECT_EQ(dos::run_program("game.com", ""), 0);
    EXPECT_TRUE(read_file(record).ends_with("video=x11\n")) << read_file(record);
    // Clears what the last successful run left, so that its absence at the end proves that none of
    // the following attempts started the emulator.
    fs::remove(record);
    // A directory on the way that DOS cannot name.
    fs::create_directories("long directory/inner");
    write_file("long directory/inner/x.com", "\xcd\x20");
    // x.com itself is a valid DOS name, but "long directory" has a blank and more than eight
    // characters, so the path to it has no DOS form.
    EXPECT_EQ(dos::run_program("long directory\\inner\\x.com", ""), 3);
    fs::current_path("long directory/inner");
    // The session first changes to the current directory by its DOS name, so even a program given
    // without a path fails here.
    EXPECT_EQ(dos::run_program("x.com", ""), 3) << "the current directory cannot be named";
    fs::current_path(dir);
    env.set("QV_DOS_EMULATOR", dir + "/no-such-emulator");
    EXPECT_EQ(dos::run_program("game.com", ""), 11);
    EXPECT_FALSE(fs::exists(record));
}

TEST(child_environment, an_entry_takes_the_place_of_the_first_of_its_name_or_follows_the_others)
{
    // QV_AB stands before QV_A to catch a comparison that stops at the end of the shorter name.
    // QV_A appears twice to show that the second one is left alone. The null pointer ends the
    // list, as in environ.
    const char* const base[] = {"PATH=/bin", "QV_AB=1", "QV_A=2", "QV_A=3", "HOME=/h", nullptr};
    // QV is the beginning of four names but equal to none, so it is added at the end. Of two
    // changes for QV_NEW the later wins and takes the place of the first. "=x" has no name and
    // "QV_AB" no equals sign, so both are passed over, while "HOME=/g=h" is split at its first
    // equals sign.
    const struct {
        std::vector<std::string> changes;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, {"PATH=/bin", "QV_AB=1", "QV_A=2", "QV_A=3", "HOME=/h"}},
        {{"QV_A=x"}, {"PATH=/bin", "QV_AB=1", "QV_A=x", "QV_A=3", "HOME=/h"}},
        {{"QV_A="}, {"PATH=/bin", "QV_AB=1", "QV_A=", "QV_A=3", "HOME=/h"}},
        {{"QV=x", "QV_NEW=1", "QV_NEW=2"}, {"PATH=/bin", "QV_AB=1", "QV_A=2", "QV_A=3", "HOME=/h", "QV=x", "QV_NEW=2"}},
        {{"=x", "QV_AB", "HOME=/g=h"}, {"PATH=/bin", "QV_AB=1", "QV_A=2", "QV_A=3", "HOME=/g=h"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.changes));
        const std::vector<const char*> made = child_environment(base, c.changes);
        // The result holds bare pointers, so they are turned into strings to compare the text and
        // not the addresses. No null pointer closes the result.
        EXPECT_EQ(std::vector<std::string>(made.begin(), made.end()), c.expected);
    }
    const std::vector<std::string> one = {"QV_A=a"};
    // A null base counts as an empty environment.
    const std::vector<const char*> alone = child_environment(nullptr, one);
    EXPECT_EQ(std::vector<std::string>(alone.begin(), alone.end()), one);
}

// What descriptors 0-2 of this process lead to, or "closed".
std::string standard_streams()
{
    std::string streams;
    for (const char* fd : {"0", "1", "2"}) {
        std::error_code ec;
        // A closed descriptor has no link, and the error code form reports that without throwing.
        const fs::path target = fs::read_symlink(std::string("/proc/self/fd/") + fd, ec);
        streams += std::string(fd) + "=" + (ec ? "closed" : target.string()) + " ";
    }
    return streams;
}

// Every open descriptor of this process and what it leads to.
std::map<std::string, std::string> open_descriptors()
{
    std::map<std::string, std::string> open;
    // The iteration's own descriptor is in the map as well. It gets the same number and target
    // each time as long as the other descriptors are unchanged, so two maps can be compared.
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        open[entry.path().filename()] = fs::read_symlink(entry.path(), ec).string();
    }
    return open;
}

// Keeps the order of the entries, so a comparison of two results also notices one that was moved
// or doubled.
std::vector<std::string> environment_now()
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

// The child's output goes to its file and its environment has its entries, while the program's
// descriptors 1 and 2 and its environment stay as they were: as the child finds them, as they are
// when the terminal is handed over and back, and afterwards. Those descriptors closed or the terminal.
TEST_F(dos_run, a_childs_output_and_environment_are_its_own)
{
    const std::string log = dir + "/child.log";
    // The shell's $PPID is the process that called run_child, so its /proc links show where the
    // program's own descriptors lead while the child is running.
    const std::vector<std::string> child = {"/bin/sh", "-c",
        "echo \"out $QV_A $QV_B\"; echo err >&2; for n in 1 2; do readlink /proc/$PPID/fd/$n || "
        "echo closed; done > parent_streams"};
    // A terminal whose other end the test holds, so that stray output can be read back later.
    // O_NOCTTY keeps it from becoming the controlling terminal, and the two calls below must
    // succeed before its other side can be opened.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "the terminal");
        // This text must be gone afterwards: create_output empties a file that already exists.
        write_file(log, "from before\n");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(60); // its time limit
            if (closed) {
                ::close(STDOUT_FILENO);
                ::close(STDERR_FILENO);
            } else {
                const int fd = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
                ::dup2(fd, STDOUT_FILENO);
                ::dup2(fd, STDERR_FILENO);
                ::close(fd);
            }
            ::setenv("QV_A", "before", 1);
            ::unsetenv("QV_B");
            // The state to compare with is taken after the streams and variables are prepared and
            // before the hooks or the host can change anything.
            const std::string streams = standard_streams();
            const std::vector<std::string> environment = environment_now();
            std::string report;
            // Adds one line per call, so the report shows how often and in what order the hooks
            // ran as well as what they saw.
            const auto look = [&](const char* when) {
                report += when
                    + std::string(standard_streams() == streams && environment_now() == environment ? " unchanged\n"
                                                                                                    : " changed\n");
            };
            runtime::set_child_hooks([&] { look("handed over:"); }, [&] { look("handed back:"); });
            posix_dos_host child_host;
            int output = -1;
            int e = child_host.create_output(log, output);
            if (e == 0)
                e = child_host.run_child(child, {output, {"QV_A=a", "QV_B=b"}, {}});
            // run_child leaves the output handle open. Closing it is up to the caller that created
            // it.
            child_host.close(output);
            look("after:");
            write_file("report", "run " + std::to_string(e) + "\n" + report);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_EQ(read_file("report"), "run 0\nhanded over: unchanged\nhanded back: unchanged\nafter: unchanged\n");
        EXPECT_EQ(read_file(log), "out a b\nerr\n");
        EXPECT_EQ(read_file("parent_streams"), closed ? "closed\nclosed\n" : terminal + "\n" + terminal + "\n");
    }
    char byte = 0;
    // With nothing to read, a blocking read could wait forever. Now it returns -1 at once, and a
    // single byte written by the child would make it return 1.
    ASSERT_EQ(::fcntl(master, F_SETFL, O_NONBLOCK), 0);
    EXPECT_EQ(::read(master, &byte, 1), -1) << "the child wrote on the terminal";
    ::close(master);
}

TEST_F(dos_run, a_child_that_cannot_start_leaves_the_program_as_it_was)
{
    int output = -1;
    EXPECT_EQ(host.create_output(dir + "/no/such/folder/log", output), ENOENT);
    ASSERT_EQ(host.create_output(dir + "/child.log", output), 0);
    scoped_environment env;
    env.set("QV_A", "before");
    // Taken after the output file is open, so that its handle belongs to the expected state and a
    // handle closed by run_child would show as a difference.
    const std::map<std::string, std::string> descriptors = open_descriptors();
    const std::vector<std::string> environment = environment_now();
    // Covers a path that does not exist, a name that is searched for along PATH, and a handle to
    // keep that is not open. Each error is returned by run_child itself, not as the exit status of
    // a child.
    const struct {
        std::vector<std::string> argv;
        std::vector<int> kept;
        int error;
    } cases[] = {
        {{dir + "/missing"}, {}, ENOENT}, {{"qv-no-such-program-along-path"}, {}, ENOENT},
        {{"/bin/true"}, {output + 100}, EBADF}, // a handle to keep that is not open
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.front());
        EXPECT_EQ(host.run_child(c.argv, {output, {"QV_A=a", "QV_NEW=b"}, c.kept}), c.error);
        EXPECT_EQ(open_descriptors(), descriptors);
        EXPECT_EQ(environment_now(), environment);
    }
    EXPECT_EQ(host.close(output), 0) << "the output's handle stays the caller's";
    EXPECT_EQ(read_file(dir + "/child.log"), "");
}

TEST_F(dos_run, terminal_hand_over_surrounds_the_child)
{
    write_program("rec.sh", "#!/bin/sh\necho child >> \"$QV_TEST_RECORD\"\n");
    // The first hook replaces the record, the child appends to it, and the second reads it back
    // and adds its line. A hook called at the wrong time would change the order or lose a line.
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
        // The child scripts send signals to this very process. Under this policy a termination
        // request is held and noted, where the default action would end the tests.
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
    // The child asks its parent to terminate and then depends on getting the request back. The
    // sleep runs in the background because a shell puts off a trap until a foreground command
    // ends, whereas wait is interrupted at once. The trap then stops the sleep and leaves with 0.
    // Without the request, the child would end after 20 seconds and no "got" file would exist.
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
    // Both signals go to the parent alone. The default action of either would end this process
    // before the child writes its file.
    write_program("child.sh", "#!/bin/sh\nkill -QUIT $PPID\nkill -INT $PPID\necho survived > survived\n");
    EXPECT_EQ(dos::run_program("child.sh", ""), 0);
    EXPECT_TRUE(fs::exists("survived"));
    EXPECT_TRUE(runtime::break_requested()) << "a break the child lived through";
}

TEST_F(dos_run_signals, a_break_that_ended_the_child_reaches_the_program_afterwards)
{
    // Here the interrupt goes to the child itself and the program is sent just QUIT. The run still
    // counts as started and returns 0, although a signal ended the child.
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
    // With a null pointer for the new action, sigaction reads the handler without changing it.
    for (int i = 0; i < 3; ++i)
        sigaction(signals[i], nullptr, &before[i]);
    EXPECT_EQ(dos::run_program("child.sh", ""), 0);
    for (int i = 0; i < 3; ++i) {
        sigaction(signals[i], nullptr, &after[i]);
        EXPECT_EQ(after[i].sa_handler, before[i].sa_handler);
        // Equal handlers would prove nothing if none had been installed, so the default is ruled
        // out as well.
        EXPECT_NE(after[i].sa_handler, SIG_DFL);
    }
    EXPECT_FALSE(runtime::break_requested());
}

} // namespace
