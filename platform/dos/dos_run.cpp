// Child programs: a host executable runs directly, a DOS program through the emulator.
#include <cerrno>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_emulator.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_path.h"

namespace dos {

namespace {

// Overrides the emulator command, split at blanks; the default is Debian's dosbox.
constexpr const char* emulator_variable = "QV_DOS_EMULATOR";

// unknown also stands for a program whose check failed, so it always comes with an error number.
enum class program_kind { host, dos, unknown };

// Quotes have no meaning here: a word cannot contain a blank, and a run of blanks yields no empty
// words.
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

// The host test comes first and needs the execute permission, so a script without it is not run
// directly. A .com file is known by its name alone, in either case, since its contents carry no
// signature to test.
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

std::vector<std::string> host_command(const host_path& program, std::string_view tail)
{
    // The "./" keeps a program in the current directory from being searched for along PATH.
    std::vector<std::string> command{program.dir.empty() ? "./" + program.leaf : program.full()};
    for (std::string& word : words_of(tail))
        command.push_back(std::move(word));
    return command;
}

uint16_t run_command(
    dos_host& host, const std::vector<std::string>& command, program_kind kind, const dos_host::child_setup& setup = {})
{
    // Returns once the child has ended. 0 says that it was started, not that it succeeded, as its
    // exit status is not passed on.
    const int e = host.run_child(command, setup);
    if (e == 0)
        return 0;
    // A missing emulator is a program DOS cannot run, not a missing file.
    if (kind == program_kind::dos && e == ENOENT)
        return dos_error::bad_format;
    const uint16_t code = dos_error_from_host(e, dos_target::file);
    // Other start failures are folded into bad_format, so a caller sees at most three different
    // error numbers from here.
    return code == dos_error::file_not_found || code == dos_error::not_enough_memory ? code : dos_error::bad_format;
}

// A program looked at, before it runs.
struct program_check {
    uint16_t error = 0;
    program_kind kind = program_kind::unknown;
    host_path program;
};

// Each early return leaves kind at unknown, so a kind of host or dos implies error 0; run_programs
// depends on that when it branches on kind alone.
program_check check_program(dos_host& host, std::string_view path)
{
    program_check check;
    if (path.size() > dos_name_limit) {
        check.error = dos_error::file_not_found;
        return check;
    }
    check.program = resolve_dos_path(host, path);
    if (check.program.error != 0) {
        check.error = check.program.error;
        return check;
    }
    if (!check.program.found) {
        check.error = dos_error::file_not_found;
        return check;
    }
    std::string head;
    bool executable = false;
    if (const int e = host.file_head(check.program.full(), head, executable)) {
        check.error = dos_error_from_host(e, dos_target::file);
        return check;
    }
    check.kind = kind_of(head, executable, check.program);
    if (check.kind == program_kind::unknown)
        check.error = dos_error::bad_format;
    return check;
}

// Runs the programs in one emulator session; the result every one of them gets.
uint16_t run_in_emulator(dos_host& host, std::span<const emulated_program> programs, display_adapter adapter)
{
    // The session has to outlive run_command, which uses its arguments and setup until the child
    // ends.
    const emulator_session session(host, adapter, programs);
    if (session.error() != 0)
        return session.error();
    // A variable set to nothing counts as unset. A value of "emu -x" gives the words "emu" and
    // "-x", followed by the session's own arguments.
    const std::string chosen = host.variable(emulator_variable).value_or("");
    std::vector<std::string> command = words_of(chosen.empty() ? "dosbox" : chosen);
    command.insert(command.end(), session.arguments().begin(), session.arguments().end());
    return run_command(host, command, program_kind::dos, session.setup());
}

} // namespace

uint16_t run_program(std::string_view path, std::string_view tail)
{
    const std::string_view paths[] = {path};
    return run_programs(paths, tail, display_adapter::vga).front();
}

// Gives one result per path, in the order of paths. Neighbouring DOS programs share an emulator
// session, while a host program runs by itself between sessions, so the programs still run in the
// order given. For DOS, missing, DOS, host, the first and third share a session, the second gets
// its error, and the host program starts after that session ends.
std::vector<uint16_t> run_programs(
    std::span<const std::string_view> paths, std::string_view tail, display_adapter adapter)
{
    tail = tail.substr(0, dos_tail_limit);
    dos_host& host = current_dos_host();
    std::vector<uint16_t> results(paths.size(), 0);
    size_t next = 0;
    while (next < paths.size()) {
        const program_check first = check_program(host, paths[next]);
        if (first.kind != program_kind::dos) {
            // An unknown kind always has an error, so only host programs reach run_command here.
            results[next] = first.error != 0 ? first.error
                                             : run_command(host, host_command(first.program, tail), program_kind::host);
            ++next;
            continue;
        }
        // The DOS programs up to the next host program, those that cannot start passed over.
        std::vector<size_t> members;
        std::vector<emulated_program> programs;
        // The first pass reuses the check already made and is known to be a DOS program, so it
        // cannot break; next therefore moves on at least once and the outer loop ends. Every
        // member is checked before the session starts, so a file that one of them creates is not
        // seen for a later one.
        for (size_t i = next, start = next; i < paths.size(); ++i) {
            const program_check check = i == start ? first : check_program(host, paths[i]);
            // next still points at the host program, which the outer loop checks again once the
            // session is over, when the DOS programs may have changed it.
            if (check.kind == program_kind::host)
                break;
            next = i + 1;
            if (check.error != 0) {
                results[i] = check.error;
            } else if (const uint16_t e = emulator_start_error(paths[i])) {
                results[i] = e;
            } else {
                members.push_back(i);
                programs.push_back({paths[i], tail});
            }
        }
        // When each program was refused, no emulator is started and the errors recorded above
        // stand.
        if (!programs.empty()) {
            const uint16_t result = run_in_emulator(host, programs, adapter);
            for (const size_t i : members)
                results[i] = result;
        }
    }
    return results;
}

} // namespace dos
