// Child programs: a host executable runs directly, a DOS program through the emulator.
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_path.h"

namespace dos {

namespace {

// Overrides the emulator command, split at blanks; the default is Debian's dosbox.
constexpr const char* emulator_variable = "QV_DOS_EMULATOR";

enum class program_kind { host, dos, unknown };

std::vector<std::string> words_of(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

program_kind kind_of(const std::string& head, bool executable, const host_path& program)
{
    if (executable
        && (head.starts_with("\x7f"
                             "ELF")
            || head.starts_with("#!")))
        return program_kind::host;
    const std::string& name = program.leaf;
    if (head.starts_with("MZ") || head.starts_with("ZM")
        || (name.size() >= 4 && same_dos_name(std::string_view(name).substr(name.size() - 4), ".com")))
        return program_kind::dos;
    return program_kind::unknown;
}

// The emulator mounts the current directory as C: and the program's own directory as D:, runs the
// program with the tail from C: and exits when it ends.
std::vector<std::string> emulator_command(dos_host& host, const host_path& program, std::string_view tail)
{
    const char* chosen = std::getenv(emulator_variable);
    std::vector<std::string> command = words_of(chosen && *chosen ? chosen : "dosbox");
    command.push_back("-noautoexec");
    std::string cwd;
    host.current_dir(cwd);
    const std::string program_dir = program.dir.empty() ? cwd
        : program.dir.front() == '/'                    ? program.dir
                                                        : cwd + "/" + program.dir;
    for (const std::string& step : {"mount c \"" + cwd + "\"", "mount d \"" + program_dir + "\"", std::string("c:"),
             "d:\\" + program.leaf + " " + std::string(tail), std::string("exit")}) {
        command.push_back("-c");
        command.push_back(step);
    }
    return command;
}

std::vector<std::string> host_command(const host_path& program, std::string_view tail)
{
    std::vector<std::string> command{program.dir.empty() ? "./" + program.leaf : program.full()};
    for (std::string& word : words_of(tail))
        command.push_back(std::move(word));
    return command;
}

uint16_t run_command(dos_host& host, const std::vector<std::string>& command, program_kind kind)
{
    const int e = host.run_child(command);
    if (e == 0)
        return 0;
    // A missing emulator is a program DOS cannot run, not a missing file.
    if (kind == program_kind::dos && e == ENOENT)
        return dos_error::bad_format;
    const uint16_t code = dos_error_from_host(e, dos_target::file);
    return code == dos_error::file_not_found || code == dos_error::not_enough_memory ? code : dos_error::bad_format;
}

} // namespace

uint16_t run_program(std::string_view path, std::string_view tail)
{
    if (path.size() > dos_name_limit)
        return dos_error::file_not_found;
    tail = tail.substr(0, dos_tail_limit);
    dos_host& host = current_dos_host();
    const host_path program = resolve_dos_path(host, path);
    if (program.error != 0)
        return program.error;
    if (!program.found)
        return dos_error::file_not_found;
    std::string head;
    bool executable = false;
    if (const int e = host.file_head(program.full(), head, executable))
        return dos_error_from_host(e, dos_target::file);
    switch (kind_of(head, executable, program)) {
    case program_kind::host:
        return run_command(host, host_command(program, tail), program_kind::host);
    case program_kind::dos:
        return run_command(host, emulator_command(host, program, tail), program_kind::dos);
    case program_kind::unknown:
        break;
    }
    return dos_error::bad_format;
}

} // namespace dos
