// The DOS program path for real: programs assembled at build time run in DOSBox, headless.
#include <filesystem>

#include "platform/dos/dos.h"
#include "tests/platform/dos/dos_test_support.h"
#include "tests/support/scoped_environment.h"

namespace {

namespace fs = std::filesystem;

// Drive C: rooted at the test's directory; a private empty HOME, no window, no sound server, and
// a bound on the emulator's time.
class dosbox_run : public posix_dos_test {
protected:
    void SetUp() override
    {
        posix_dos_test::SetUp();
        host.set_drive_root(dir);
        for (const char* folder : {"home", "state"})
            fs::create_directory(folder);
        env.set("HOME", dir + "/home");
        // Without it a sound server's client library would fall back on the home folder.
        env.set("XDG_RUNTIME_DIR", "");
        env.set("XDG_STATE_HOME", dir + "/state");
        env.set("SDL_VIDEODRIVER", "dummy");
        env.set("SDL_AUDIODRIVER", "");
        env.set("PULSE_SERVER", "");
        env.set("QV_DOS_EMULATOR", "timeout -k 5 120 dosbox");
        fs::create_directory("QV_DATA");
        for (const char* program : {"RESIDENT.COM", "RECORDER.EXE"})
            fs::copy_file(std::string(QV_DOS_PROGRAMS) + "/" + program, std::string("QV_DATA/") + program);
        fs::current_path("QV_DATA");
    }
    // The line the recorder writes, from what it should find.
    static std::string record_of(const char* adapter, const char* resident)
    {
        return std::string("start=clear adapter=") + adapter + " mark=" + resident + " memory=" + resident
            + " dir=C:\\QV_DATA\r\n";
    }
    scoped_environment env;
};

TEST_F(dosbox_run, dos_program_receives_the_tail)
{
    fs::copy_file(QV_TAILREC_COM, "TAILREC.COM");
    EXPECT_EQ(dos::run_program("tailrec.com", "pramuzet.act"), 0);
    // DOSBox's shell, like COMMAND.COM, puts the blank that ended the program's name in front.
    EXPECT_EQ(read_file("TAIL.BIN"), "\x0d pramuzet.act\r");
}

TEST_F(dosbox_run, a_program_sees_the_adapter_it_was_run_on)
{
    const struct {
        dos::display_adapter adapter;
        const char* detected;
    } cases[] = {
        {dos::display_adapter::hercules, "MONO"},
        {dos::display_adapter::cga, "CGA"},
        {dos::display_adapter::ega, "EGA"},
        {dos::display_adapter::vga, "VGA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detected);
        fs::remove("RECORD.TXT");
        const std::string_view programs[] = {"recorder.exe"};
        EXPECT_EQ(dos::run_programs(programs, "", c.adapter), std::vector<uint16_t>{0});
        EXPECT_EQ(read_file("RECORD.TXT"), record_of(c.detected, "no"));
    }
}

TEST_F(dosbox_run, what_one_program_leaves_resident_is_there_for_the_next)
{
    const std::string_view programs[] = {"resident.com", "recorder.exe"};
    EXPECT_EQ(dos::run_programs(programs, "", dos::display_adapter::hercules), (std::vector<uint16_t>{0, 0}));
    EXPECT_EQ(read_file("RECORD.TXT"), record_of("MONO", "yes"));
    // Each on its own is a machine of its own.
    fs::remove("RECORD.TXT");
    EXPECT_EQ(dos::run_program("resident.com", ""), 0);
    EXPECT_EQ(dos::run_program("recorder.exe", ""), 0);
    EXPECT_EQ(read_file("RECORD.TXT"), record_of("VGA", "no"));
}

TEST_F(dosbox_run, the_emulator_writes_nothing_into_home_and_talks_into_its_log)
{
    EXPECT_EQ(dos::run_program("recorder.exe", ""), 0);
    EXPECT_EQ(read_file("RECORD.TXT"), record_of("VGA", "no"));
    EXPECT_TRUE(dir_names(dir + "/home").empty());
    EXPECT_NE(read_file(dir + "/state/quorvantile08/dosbox.log").find("DOSBox version"), std::string::npos);
    EXPECT_EQ(read_file(dir + "/state/quorvantile08/dosbox.log").find("ALSA"), std::string::npos);
}

} // namespace
