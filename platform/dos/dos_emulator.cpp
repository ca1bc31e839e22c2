#include "platform/dos/dos_emulator.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_path.h"

namespace {

// "" when not set.
std::string variable(dos_host& host, const char* name)
{
    return host.variable(name).value_or("");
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
bool display_present(dos_host& host)
{
    return !variable(host, "DISPLAY").empty() || !variable(host, "SDL_VIDEODRIVER").empty();
}

// The audio driver the emulator is to use: "" to leave the choice to it (the user made one, or a
// sound server is there, which it tries first), the one that reaches the sound device found, or
// "dummy" when there is none. It never probes for what is missing: each miss is a complaint, and
// a sound server's client library looked for in vain writes into the home folder.
std::string audio_driver(dos_host& host)
{
    if (!variable(host, "SDL_AUDIODRIVER").empty() || !variable(host, "PULSE_SERVER").empty())
        return "";
    if (const std::string runtime = variable(host, "XDG_RUNTIME_DIR"); !runtime.empty())
        for (const char* socket : {"/pulse/native", "/pipewire-0"})
            if (host.exact_entry(runtime + socket) == 0)
                return "";
    // Those read before a failure count.
    std::vector<std::string> devices;
    host.list_dir("/dev/snd", devices);
    for (const std::string& name : devices)
        if (name.starts_with("pcmC") && name.ends_with('p'))
            return "alsa";
    return host.exact_entry("/dev/dsp") == 0 ? "dsp" : "dummy";
}

// Made when missing.
std::optional<std::string> state_folder(dos_host& host)
{
    std::string base;
    if (const std::string state = variable(host, "XDG_STATE_HOME"); state.starts_with('/'))
        base = state;
    else if (const std::string home = variable(host, "HOME"); home.starts_with('/'))
        base = home + "/.local/state";
    else
        return std::nullopt;
    const std::string folder = base + "/quorvantile08";
    if (host.make_dirs(folder) != 0)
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

emulator_session::emulator_session(
    dos_host& host, dos::display_adapter adapter, std::span<const emulated_program> programs)
    : host_(host)
{
    if (!display_present(host)) {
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
    // Nothing of the session lies on the disk: its configuration and messages are shared with the
    // emulator, and drive C: is mounted through a path the host keeps to the root, however long the
    // root's own path, with no quoting of it in the start-up batch.
    int handle = -1;
    const auto kept = [&](int e) {
        if (e == 0)
            setup_.kept.push_back(handle);
        return e == 0;
    };
    std::string root, messages_path;
    std::string messages;
    for (const char* name : silenced_messages)
        messages += std::string(":") + name + "\n.\n";
    if (!kept(host.share_dir(host.drive_root(), handle, root))
        || !kept(host.share_text("qv-dosbox-messages", messages, handle, messages_path))) {
        error_ = dos_error::bad_format;
        return;
    }

    const std::string audio = audio_driver(host);
    const std::optional<std::string> state = state_folder(host);
    std::ostringstream config;
    config << "[sdl]\n"
              "output=surface\n"
              "waitonerror=false\n"
              // The level is set for the whole process group, this program's included; normal
              // (nice 0) changes it only where a privileged user had raised it.
              "priority=normal,normal\n"
              "[dosbox]\n"
           << "machine=" << machine_of(adapter) << "\n"
           << "language=" << messages_path << "\n";
    if (state && state->find('\n') == std::string::npos)
        config << "captures=" << *state << "/captures\n";
    config << "[render]\n"
              "aspect=true\n"
              "[mixer]\n"
           << "nosound=" << (audio == "dummy" ? "true" : "false") << "\n"
           << "[midi]\n"
           << "mididevice=" << (host.exact_entry("/dev/snd/seq") == 0 ? "default" : "none") << "\n"
           << "[autoexec]\n"
              "@echo off\n"
           << "mount c \"" << root << "\"\n"
           << "c:\n"
           << "cd \\" << batch_text(shell_path(*below)) << "\n";
    for (const emulated_program& program : programs)
        config << batch_text(shell_path(program.dos_path)) << (program.tail.empty() ? "" : " ")
               << batch_text(program.tail) << "\n";
    config << "exit\n";
    // Without it the emulator would find no configuration, and start with its own in the home
    // folder and its prompt in place of the programs.
    std::string config_path;
    if (!kept(host.share_text("qv-dosbox-config", config.str(), handle, config_path))) {
        error_ = dos_error::bad_format;
        return;
    }
    arguments_ = {"-conf", config_path};
    if (!audio.empty())
        setup_.environment.push_back("SDL_AUDIODRIVER=" + audio);
    // Where the X display cannot be reached, the emulator would take the next video driver it
    // has, text art into its log, and wait there for keys no one can give it.
    if (variable(host, "SDL_VIDEODRIVER").empty())
        setup_.environment.push_back("SDL_VIDEODRIVER=x11");
    // Its messages go to the log rather than over the screen the programs were given.
    if (host.create_output(state ? *state + "/dosbox.log" : "/dev/null", setup_.output) != 0
        && host.create_output("/dev/null", setup_.output) != 0)
        setup_.output = -1;
}

emulator_session::~emulator_session()
{
    if (setup_.output >= 0)
        host_.close(setup_.output);
    for (const int handle : setup_.kept)
        host_.close(handle);
}
