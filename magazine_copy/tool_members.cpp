// FAT images and ARJ archives, unpacked by Debian's mtools and arj into the copy's new folder. Before
// either writes, its listing's totals are held against the limits; afterwards the tree is checked again.
#include "magazine_copy/unique_fd.h"
#include "magazine_copy/unpack.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace magazine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// exit_code stays -1 until the tool has been waited for. A tool ended by a signal gets 128 plus
// the signal's number, so SIGKILL (9) gives 137 and counts as a failure like other non-zero codes.
struct tool_result {
    int exit_code = -1;
    std::string output;
    std::string errors;
};

// The descriptors a tool finds as 3 and 4: the original file and its settings.
constexpr int tool_file_fd = 3;
constexpr int tool_settings_fd = 4;

// Runs a tool with stdin on /dev/null, its output and errors read back, and `file` (and `settings`)
// as descriptors 3 (and 4); killed by its pid when it runs past the time limit.
tool_result run_tool(const std::vector<std::string>& argv, const std::vector<std::string>& extra_environment, int file,
    int settings, std::chrono::milliseconds limit)
{
    std::array<int, 2> out{}, err{};
    if (::pipe2(out.data(), O_CLOEXEC) != 0 || ::pipe2(err.data(), O_CLOEXEC) != 0)
        throw refusal(std::string("cannot start ") + argv[0] + ": " + std::strerror(errno));
    const unique_fd out_read{out[0]}, err_read{err[0]};
    // Above 4, so the moves to 3 and 4 cannot overwrite one another.
    const unique_fd file_copy{::fcntl(file, F_DUPFD_CLOEXEC, 10)};
    const unique_fd settings_copy{settings >= 0 ? ::fcntl(settings, F_DUPFD_CLOEXEC, 10) : -1};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 leaves its target without the close-on-exec flag, so the tool keeps these low numbers
    // while the originals, opened close-on-exec, vanish when it starts.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_adddup2(&actions, file_copy.get(), tool_file_fd);
    if (settings_copy.get() >= 0)
        posix_spawn_file_actions_adddup2(&actions, settings_copy.get(), tool_settings_fd);

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // An inherited variable is dropped when an extra one has the same name: LC_ALL=de_DE.UTF-8
        // gives way to LC_ALL=C. With both in the list the tool might read the inherited one.
        const bool replaced
            = std::any_of(extra_environment.begin(), extra_environment.end(), [&](const std::string& x) {
                  return entry.substr(0, entry.find('=') + 1) == std::string_view(x).substr(0, x.find('=') + 1);
              });
        if (!replaced)
            environment.emplace_back(entry);
    }
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    std::vector<char*> env_pointers, arg_pointers;
    // The pointers lead into the strings of `environment` and `args`, so neither vector may change
    // between here and the spawn. Both pointer lists must end in a null pointer.
    for (std::string& e : environment)
        env_pointers.push_back(e.data());
    env_pointers.push_back(nullptr);
    std::vector<std::string> args = argv;
    for (std::string& a : args)
        arg_pointers.push_back(a.data());
    arg_pointers.push_back(nullptr);

    pid_t pid = -1;
    const int spawned
        = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, arg_pointers.data(), env_pointers.data());
    // The write ends in this process have to be closed now: while one is open, its pipe never
    // reaches its end and the loop below would run into the time limit.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // posix_spawnp returns the error number itself instead of setting errno.
    if (spawned != 0)
        throw refusal("cannot start " + argv[0] + ": " + std::strerror(spawned));

    tool_result result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool out_open = true, err_open = true;
    // Both pipes are served in one loop, because a tool blocked on a full error pipe would never
    // finish the output being waited for.
    while (out_open || err_open) {
        std::array<pollfd, 2> wait{{{out_read.get(), POLLIN, 0}, {err_read.get(), POLLIN, 0}}};
        // poll skips an entry with a negative descriptor and leaves its revents at 0, so a pipe
        // that has ended is not read again.
        if (!out_open)
            wait[0].fd = -1;
        if (!err_open)
            wait[1].fd = -1;
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Testing for no time left also keeps a negative timeout away from poll, which would take
        // it as a wait without end. The killed tool is waited for so that it does not stay behind
        // as a zombie.
        if (left <= 0ms || ::poll(wait.data(), wait.size(), static_cast<int>(left.count())) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            throw refusal(argv[0] + " took longer than " + std::to_string(limit.count() / 1000) + " s");
        }
        std::array<char, 4096> buffer;
        for (size_t i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a pipe whose writer is gone may report
            // POLLHUP alone, and it is the read of 0 bytes that marks it as ended.
            if (wait[i].revents == 0)
                continue;
            const ssize_t n = ::read(wait[i].fd, buffer.data(), buffer.size());
            if (n > 0)
                (i == 0 ? result.output : result.errors).append(buffer.data(), static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                (i == 0 ? out_open : err_open) = false;
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string first_lines(const std::string& text)
{
    // After the cut to 400 bytes, trailing newlines and blanks go before the inner newlines are
    // replaced, so "a\nb\n" becomes "a; b" with no separator at the end.
    std::string shown = text.substr(0, 400);
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' '))
        shown.pop_back();
    for (size_t at; (at = shown.find('\n')) != std::string::npos;)
        shown.replace(at, 1, "; ");
    return shown;
}

uint64_t number_of(std::string digits)
{
    // The grouped "1 234" becomes 1234. At most 18 digits are converted, which fits into 64 bits,
    // so stoull cannot fail for range. Callers check first that the text is digits and blanks.
    std::erase(digits, ' ');
    return digits.empty() ? 0 : std::stoull(digits.substr(0, 18));
}

bool digits_and_blanks(std::string_view text)
{
    // At least one digit is required, so a column of blanks is not taken for a count of 0.
    return text.find_first_of("0123456789") != std::string_view::npos
        && text.find_first_not_of("0123456789 ") == std::string_view::npos;
}

// The count and size of a listing's total line: "  6 files   1 234 bytes" of mdir (digits grouped by
// blanks), "     2 files          4          4 1.000" of arj. The last such line of a listing is its total.
std::optional<std::pair<uint64_t, uint64_t>> totals_of(const std::string& listing, bool mdir)
{
    std::optional<std::pair<uint64_t, uint64_t>> totals;
    size_t start = 0;
    while (start < listing.size()) {
        const size_t end = std::min(listing.find('\n', start), listing.size());
        std::string_view line = std::string_view(listing).substr(start, end - start);
        start = end + 1;
        const size_t word = line.find(" file");
        if (word == std::string_view::npos || !digits_and_blanks(line.substr(0, word)))
            continue;
        std::string_view rest = line.substr(word + 5);
        if (rest.starts_with('s'))
            rest.remove_prefix(1);
        // From "  6 files   1 234 bytes" the rest is now "   1 234 bytes". Cutting the 6
        // characters of " bytes" leaves 1 234, so the totals are 6 and 1234.
        if (mdir) {
            if (!rest.ends_with(" bytes") || !digits_and_blanks(rest.substr(0, rest.size() - 6)))
                continue;
            rest.remove_suffix(6);
        } else {
            // From "     2 files          4          4 1.000" the text up to the next blank is the
            // first 4, so the totals are 2 and 4. The min covers a rest without anything but
            // blanks, where the search gives npos.
            rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
            rest = rest.substr(0, rest.find(' '));
            if (!digits_and_blanks(rest))
                continue;
        }
        totals.emplace(number_of(std::string(line.substr(0, word))), number_of(std::string(rest)));
    }
    return totals;
}

// What the tool will write, as its listing's total gives it, held to the limits before it writes.
void hold_to_limits(const std::string& listing, bool mdir, const copy_limits& limits)
{
    const auto totals = totals_of(listing, mdir);
    // A listing without a total line is refused, since the tool would otherwise write an amount
    // that was never measured.
    if (!totals)
        throw refusal(std::string(mdir ? "mdir" : "arj") + " gave no totals: " + first_lines(listing));
    if (totals->first > limits.members)
        throw refusal("it holds more than " + std::to_string(limits.members) + " files");
    if (totals->second > limits.bytes)
        throw refusal("it unpacks to more than " + std::to_string(limits.bytes >> 20) + " MB");
}

constexpr auto tool_time_limit = 60s;

bool on_path(std::string_view program)
{
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        const size_t end = std::min(dirs.find(':'), dirs.size());
        const std::string candidate = std::string(dirs.substr(0, end)) + "/" + std::string(program);
        // Empty entries of PATH are passed over, so the current folder is not searched by way of
        // them.
        if (!dirs.substr(0, end).empty() && ::access(candidate.c_str(), X_OK) == 0)
            return true;
        dirs.remove_prefix(std::min(end + 1, dirs.size()));
    }
    return false;
}

} // namespace

void unpack_fat_image(int file, int folder, const copy_limits& limits)
{
    // Short names in code page 437 as DOS showed them, written out in UTF-8. The settings come as a
    // file of their own so no settings file of the user's can change them.
    const unique_fd settings{::memfd_create("mtoolsrc", MFD_CLOEXEC)};
    const std::string_view text = "default_codepage=437\nmtools_lower_case=0\n";
    if (settings.get() < 0 || ::write(settings.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw refusal(std::string("cannot set up mtools: ") + std::strerror(errno));
    // mtools opens the settings by path, as /dev/fd/4. On Linux that opens the memory file anew
    // from its start, so the text written above needs no rewind.
    const std::vector<std::string> environment{
        "LC_ALL=C.UTF-8", "MTOOLSRC=/dev/fd/" + std::to_string(tool_settings_fd), "MTOOLS_LOCK_TIMEOUT=1"};
    const std::string image = "/dev/fd/" + std::to_string(tool_file_fd);

    const tool_result listing
        = run_tool({"mdir", "-/", "-a", "-i", image, "::/"}, environment, file, settings.get(), tool_time_limit);
    if (listing.exit_code != 0) {
        // "not found" without a directory heading in the output is taken to mean an empty image,
        // which gets a plainer message than a failed read.
        if (listing.errors.find("not found") != std::string::npos
            && listing.output.find("Directory for") == std::string::npos)
            throw refusal("the image holds no files");
        throw refusal("mtools cannot read the image: " + first_lines(listing.errors + listing.output));
    }
    hold_to_limits(listing.output, true, limits);

    // The folder's real path is looked up here, because /proc/self would mean mcopy's own process
    // once it runs, where this descriptor number need not be the folder.
    const std::string target = fs::path("/proc/self/fd") / std::to_string(folder);
    const tool_result copied
        = run_tool({"mcopy", "-s", "-m", "-n", "-Q", "-i", image, "::/", fs::read_symlink(target).string() + "/"},
            environment, file, settings.get(), tool_time_limit);
    if (copied.exit_code != 0)
        throw refusal("mtools cannot read the image: " + first_lines(copied.errors + copied.output));
}

void unpack_arj(int file, int folder, const copy_limits& limits)
{
    if (!on_path("arj"))
        throw refusal("ARJ archives need the arj program: install the Debian package arj");
    // arj adds ".arj" to a name without it, so it is handed a link with that name to the open file.
    std::string scratch = "/tmp/quorvantile08-arj.XXXXXX";
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] == '/')
        scratch = std::string(tmp) + "/quorvantile08-arj.XXXXXX";
    if (::mkdtemp(scratch.data()) == nullptr)
        throw refusal(std::string("cannot make a temporary folder: ") + std::strerror(errno));
    // Clears the scratch folder on each way out of the function, refusals included. The error code
    // form is used because a destructor must not throw. remove_all deletes the link and not what
    // it points to.
    struct scratch_remover {
        std::string path;
        ~scratch_remover()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } remover{scratch};
    const std::string archive = scratch + "/magazine.arj";
    // /dev/fd/3 is resolved by whichever process opens the link, so it leads to the archive inside
    // arj, where run_tool has put the file on 3.
    fs::create_symlink("/dev/fd/" + std::to_string(tool_file_fd), archive);
    const std::vector<std::string> environment{"LC_ALL=C"};

    const tool_result listing = run_tool({"arj", "l", archive}, environment, file, -1, tool_time_limit);
    if (listing.exit_code != 0)
        throw refusal("arj cannot read the archive: " + first_lines(listing.output + listing.errors));
    hold_to_limits(listing.output, false, limits);
    const std::string target = fs::read_symlink(fs::path("/proc/self/fd") / std::to_string(folder)).string() + "/";
    const tool_result unpacked
        = run_tool({"arj", "x", "-y", "-i", archive, target}, environment, file, -1, tool_time_limit);
    if (unpacked.exit_code != 0)
        throw refusal("arj cannot unpack the archive: " + first_lines(unpacked.output + unpacked.errors));
}

void unpack(int file, file_format format, int folder, const copy_limits& limits, const warning_sink& warn)
{
    // mtools and arj write names without member_tree's checks, so for them settle_tree also
    // settles the clashes. In the default case member_tree has already left clashes out, and
    // settle_tree runs with no options, just to check and sync the tree.
    switch (format) {
    case file_format::fat:
        unpack_fat_image(file, folder, limits);
        settle_tree(folder, limits, {.keep_first_of_clashes = true, .every_file_a_program = true}, warn);
        return;
    case file_format::arj:
        unpack_arj(file, folder, limits);
        settle_tree(folder, limits, {.keep_first_of_clashes = true}, warn);
        return;
    case file_format::unknown:
        throw refusal("neither a floppy image nor an archive");
    default: {
        member_tree tree(folder, limits, warn);
        unpack_archive(file, format, tree);
        settle_tree(folder, limits, {}, warn);
    }
    }
}

} // namespace magazine
