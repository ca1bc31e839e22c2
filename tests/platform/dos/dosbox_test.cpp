// The DOS program path for real: a .com assembled at build time runs in DOSBox.
#include <cstdlib>
#include <filesystem>

#include "platform/dos/dos.h"
#include "tests/platform/dos/dos_test_support.h"

namespace {

namespace fs = std::filesystem;

class environment_variable {
public:
    environment_variable(const char* name, const std::string& value)
        : name_(name)
    {
        if (const char* old = std::getenv(name))
            before_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~environment_variable() { before_ ? ::setenv(name_, before_->c_str(), 1) : ::unsetenv(name_); }
    environment_variable(const environment_variable&) = delete;
    environment_variable& operator=(const environment_variable&) = delete;

private:
    const char* name_;
    std::optional<std::string> before_;
};

using dosbox_run = dos_test;

TEST_F(dosbox_run, dos_program_receives_the_tail)
{
    fs::copy_file(QV_TAILREC_COM, "TAILREC.COM");
    fs::create_directory("home");
    // A private configuration, no window, no sound, and a bound on the emulator's time.
    const environment_variable home("HOME", dir + "/home");
    const environment_variable video("SDL_VIDEODRIVER", "dummy");
    const environment_variable audio("SDL_AUDIODRIVER", "dummy");
    const environment_variable emulator("QV_DOS_EMULATOR", "timeout -k 5 120 dosbox");
    EXPECT_EQ(dos::run_program("tailrec.com", "pramuzet.act"), 0);
    // DOSBox's shell, like COMMAND.COM, puts the blank that ended the program's name in front.
    EXPECT_EQ(read_file("TAIL.BIN"), "\x0d pramuzet.act\r");
}

} // namespace
