#include "platform/dos/dos_emulator.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_path.h"

namespace fs = std::filesystem;

namespace {

std::string_view variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool dos_name_character(char c)
{
    return c > ' ' && c < 0x7f && std::string_view("\"*+,./:;<=>?[\\]|").find(c) == std::string_view::npos;
}

// A name the emulator shows as it is on the host, rather than under a made-up short name.
bool fits_dos_name(std::string_view name)
{
    if (name == "." || name == "..")
        return true;
    const size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension = dot == name.npos ? "" : name.substr(dot + 1);
    return !base.empty() && base.size() <= 8 && extension.size() <= 3 && (dot == name.npos || !extension.empty())
        && std::ranges::all_of(base, dos_name_character) && std::ranges::all_of(extension, dos_name_character);
}

// A line of the emulator's start-up batch, where "%" opens a variable.
std::string batch_text(std::string_view text)
{
    std::string line;
    for (const char c : text) {
        line += c;
        if (c == '%')
            line += '%';
    }
    return line;
}

// The path with one "\" between names, as the emulator's shell reads it.
std::string shell_path(std::string_view dos_path)
{
    std::string path;
    if (dos_drive_of(dos_path) != 0) {
        path = dos_path.substr(0, 2);
        dos_path.remove_prefix(2);
    }
    if (!dos_path.empty() && is_dos_separator(dos_path.front()))
        path += '\\';
    const std::vector<std::string_view> names = dos_names_of(dos_path);
    for (size_t i = 0; i < names.size(); ++i)
        path += std::string(i ? "\\" : "") + std::string(names[i]);
    return path;
}

// Someone can see the emulator's window: an X display (the emulator does not speak Wayland), or
// a video driver the user chose for it.
bool display_present()
{
    return !variable("DISPLAY").empty() || !variable("SDL_VIDEODRIVER").empty();
}

// The audio driver the emulator is to use: "" to leave the choice to it (the user made one, or a
// sound server is there, which it tries first), the one that reaches the sound device found, or
// "dummy" when there is none. It never probes for what is missing: each miss is a complaint, and
// a sound server's client library looked for in vain writes into the home folder.
std::string audio_driver()
{
    if (!variable("SDL_AUDIODRIVER").empty() || !variable("PULSE_SERVER").empty())
        return "";
    std::error_code ec;
    if (const std::string_view runtime = variable("XDG_RUNTIME_DIR"); !runtime.empty())
        for (const char* socket : {"pulse/native", "pipewire-0"})
            if (fs::exists(fs::path(runtime) / socket, ec))
                return "";
    for (fs::directory_iterator it("/dev/snd", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename();
        if (name.starts_with("pcmC") && name.ends_with('p'))
            return "alsa";
    }
    return fs::exists("/dev/dsp", ec) ? "dsp" : "dummy";
}

std::optional<fs::path> state_folder()
{
    fs::path base;
    if (const std::string_view state = variable("XDG_STATE_HOME"); state.starts_with('/'))
        base = state;
    else if (const std::string_view home = variable("HOME"); home.starts_with('/'))
        base = fs::path(home) / ".local" / "state";
    else
        return std::nullopt;
    const fs::path folder = base / "quorvantile08";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        return std::nullopt;
    return folder;
}

const char* machine_of(dos::display_adapter adapter)
{
    switch (adapter) {
    case dos::display_adapter::hercules:
        return "hercules";
    case dos::display_adapter::cga:
        return "cga";
    case dos::display_adapter::ega:
        return "ega";
    case dos::display_adapter::vga:
        break;
    }
    return "svga_s3";
}

// The emulator's own messages that would show on the emulated screen before or between the
// programs, emptied: the first program starts on a blank screen with the cursor at the top left.
constexpr const char* silenced_messages[] = {
    "SHELL_STARTUP_BEGIN",
    "SHELL_STARTUP_CGA",
    "SHELL_STARTUP_HERC",
    "SHELL_STARTUP_END",
    "SHELL_STARTUP_DEBUG",
    "PROGRAM_MOUNT_STATUS_2",
    "PROGRAM_MOUNT_WARNING_OTHER",
    "SHELL_CMD_CHDIR_ERROR",
    "SHELL_EXECUTE_ILLEGAL_COMMAND",
};

// A descriptor the emulator inherits, holding the text: it reads it as /dev/fd/N. -1 on failure.
int inherited_text(const char* name, const std::string& text)
{
    const int fd = ::memfd_create(name, 0);
    for (std::string_view rest = text; fd >= 0 && !rest.empty();) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    return fd;
}

} // namespace

uint16_t emulator_start_error(std::string_view dos_path)
{
    if (dos_drive_of(dos_path) != 0)
        dos_path.remove_prefix(2);
    const std::vector<std::string_view> names = dos_names_of(dos_path);
    if (names.empty() || !std::all_of(names.begin(), names.end() - 1, fits_dos_name))
        return dos_error::path_not_found;
    const std::string_view leaf = names.back();
    if (!fits_dos_name(leaf) || leaf == "." || leaf == "..")
        return dos_error::file_not_found;
    const std::string_view extension = leaf.substr(leaf.size() - std::min<size_t>(leaf.size(), 4));
    return same_dos_name(extension, ".com") || same_dos_name(extension, ".exe") ? 0 : dos_error::bad_format;
}

std::string emulator_log_file()
{
    const std::optional<fs::path> folder = state_folder();
    return folder ? (*folder / "dosbox.log").string() : "/dev/null";
}

emulator_session::emulator_session(
    dos_host& host, dos::display_adapter adapter, std::span<const emulated_program> programs)
{
    if (!display_present()) {
        error_ = dos_error::bad_format;
        return;
    }
    // The emulator starts the programs in the DOS layer's current directory, by the same names.
    const std::optional<std::string> below = current_dir_below_root(host);
    const std::vector<std::string_view> current = below ? dos_names_of(*below) : std::vector<std::string_view>{};
    if (!below || !std::ranges::all_of(current, fits_dos_name)) {
        error_ = dos_error::path_not_found;
        return;
    }
    // Nothing of the session lies on the disk: its configuration and messages are descriptors the
    // emulator inherits, and drive C: is mounted through one that holds the root, however long its
    // path, with no quoting of it in the start-up batch.
    root_fd_ = ::open(host.drive_root().c_str(), O_PATH | O_DIRECTORY);
    std::string messages;
    for (const char* name : silenced_messages)
        messages += std::string(":") + name + "\n.\n";
    messages_fd_ = inherited_text("qv-dosbox-messages", messages);
    if (root_fd_ < 0 || messages_fd_ < 0) {
        error_ = dos_error::bad_format;
        return;
    }

    const std::string audio = audio_driver();
    const std::optional<fs::path> state = state_folder();
    std::error_code ignored;
    std::ostringstream config;
    config << "[sdl]\n"
              "output=surface\n"
              "waitonerror=false\n"
              // The level is set for the whole process group, this program's included; normal
              // (nice 0) changes it only where a privileged user had raised it.
              "priority=normal,normal\n"
              "[dosbox]\n"
           << "machine=" << machine_of(adapter) << "\n"
           << "language=/dev/fd/" << messages_fd_ << "\n";
    if (state && state->string().find('\n') == std::string::npos)
        config << "captures=" << state->string() << "/captures\n";
    config << "[render]\n"
              "aspect=true\n"
              "[mixer]\n"
           << "nosound=" << (audio == "dummy" ? "true" : "false") << "\n"
           << "[midi]\n"
           << "mididevice=" << (fs::exists("/dev/snd/seq", ignored) ? "default" : "none") << "\n"
           << "[autoexec]\n"
              "@echo off\n"
           << "mount c \"/proc/self/fd/" << root_fd_ << "\"\n"
           << "c:\n"
           << "cd \\" << batch_text(shell_path(*below)) << "\n";
    for (const emulated_program& program : programs)
        config << batch_text(shell_path(program.dos_path)) << (program.tail.empty() ? "" : " ")
               << batch_text(program.tail) << "\n";
    config << "exit\n";
    config_fd_ = inherited_text("qv-dosbox-config", config.str());
    // Without /proc the emulator would find no configuration, and start with its own in the home
    // folder and its prompt in place of the programs.
    const std::string config_path = "/dev/fd/" + std::to_string(config_fd_);
    if (config_fd_ < 0 || ::access(config_path.c_str(), R_OK) != 0
        || ::access(("/proc/self/fd/" + std::to_string(root_fd_)).c_str(), F_OK) != 0) {
        error_ = dos_error::bad_format;
        return;
    }
    arguments_ = {"-conf", config_path};
    if (!audio.empty())
        environment_.push_back("SDL_AUDIODRIVER=" + audio);
    // Where the X display cannot be reached, the emulator would take the next video driver it
    // has, text art into its log, and wait there for keys no one can give it.
    if (variable("SDL_VIDEODRIVER").empty())
        environment_.push_back("SDL_VIDEODRIVER=x11");
}

emulator_session::~emulator_session()
{
    for (const int fd : {config_fd_, messages_fd_, root_fd_})
        if (fd >= 0)
            ::close(fd);
}
