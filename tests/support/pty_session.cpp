/*
 * Starts a program on a new pseudo terminal and plays the person at it: bytes written to the
 * master side are its typing, and bytes read from there are its output. pump is the one place that
 * reads; it appends to the raw record and feeds the emulated screen, so both advance together.
 * Sending and waiting call pump repeatedly, because a program whose output is not read would
 * block. The screen therefore changes only during those calls, not in the background.
 */
#include "tests/support/pty_session.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The pointers refer into the given strings, which must outlive them and stay unchanged. The
// closing null ends the list for execve.
std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

void set_size(int fd, int rows, int columns)
{
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(fd, TIOCSWINSZ, &size);
}

} // namespace

pty_session::pty_session(const pty_options& options)
    : screen_(options.rows, options.columns, options.charset)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo terminal");
    std::string slave_path = ptsname(master_);
    // Sized before the fork, so the program finds the right dimensions from its first look.
    set_size(master_, options.rows, options.columns);
    // Writes never block: send() reads the program's output while the program is slow to read its input.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    slave_ = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
        throw std::runtime_error("cannot open " + slave_path);
    // Read before the program exists, so these are the modes it has not touched yet.
    tcgetattr(slave_, &modes_at_start_);

    std::vector<std::string> argv_strings{options.program.string()};
    argv_strings.insert(argv_strings.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> env_strings = options.environment;
    std::vector<char*> argv = c_strings(argv_strings);
    std::vector<char*> envp = c_strings(env_strings);
    std::string dir = options.working_dir.string();

    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A new session has no controlling terminal, which TIOCSCTTY requires before it can make
        // this one the program's.
        setsid();
        int tty = open(slave_path.c_str(), O_RDWR);
        // _exit leaves the parent's copied stdio buffers and exit handlers alone. The codes 126
        // and 127 reach the test through wait_exit, as a shell would report them.
        if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0)
            _exit(126);
        dup2(tty, 0);
        dup2(tty, 1);
        dup2(tty, 2);
        // The program keeps just descriptors 0 to 2 of the terminal; the session's own two close
        // at execve through O_CLOEXEC.
        if (tty > 2)
            close(tty);
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

pty_session::~pty_session()
{
    // Once wait_exit has reaped the program, its pid may belong to another process, so it must not
    // be signalled.
    if (!end_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(slave_);
    close(master_);
}

void pty_session::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        // The same descriptor is listed twice to tell room for input apart from waiting output.
        // Output is read first, since the program may have to finish writing before it reads more
        // input.
        pollfd ready[2] = {{master_, POLLOUT, 0}, {master_, POLLIN, 0}};
        if (poll(ready, 2, 1000) < 0 && errno != EINTR)
            throw std::runtime_error("cannot wait on the pseudo terminal");
        if (ready[1].revents & POLLIN)
            pump(std::chrono::milliseconds(0));
        if (!(ready[0].revents & POLLOUT))
            continue;
        ssize_t n = write(master_, bytes.data(), std::min<size_t>(bytes.size(), 4096));
        // The room reported by poll may be gone by now; the unsent bytes stay in the view for the
        // next round.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            throw std::runtime_error("cannot write to the pseudo terminal");
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// Makes a single attempt of at most 4096 bytes; a full terminal and a failed write both give 0.
size_t pty_session::send_some(std::string_view bytes)
{
    pump(std::chrono::milliseconds(0));
    const ssize_t n = write(master_, bytes.data(), std::min<size_t>(bytes.size(), 4096));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

int pty_session::input_pending() const
{
    int n = 0;
    ioctl(slave_, FIONREAD, &n);
    return n;
}

void pty_session::resize(int rows, int columns)
{
    // The kernel signals a size change to the foreground program with SIGWINCH; the emulator has
    // to follow, or it would lay out the new output at the old size.
    set_size(master_, rows, columns);
    screen_.resize(rows, columns);
}

void pty_session::kill(int signal)
{
    if (!end_)
        ::kill(pid_, signal);
}

bool pty_session::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so even a zero timeout checks it once. Waits are
    // cut to 20 ms, so a condition that depends on something other than output is also noticed
    // soon.
    while (!condition()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        pump(std::min(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now), std::chrono::milliseconds(20)));
    }
    return true;
}

std::optional<process_end> pty_session::wait_exit(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!end_) {
        int status = 0;
        // Polls instead of blocking, so that pump can keep draining a program that must write
        // before it can exit. The result is stored, and later calls return it without another
        // waitpid.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            process_end end;
            if (WIFEXITED(status))
                end.exit_code = WEXITSTATUS(status);
            if (WIFSIGNALED(status))
                end.signal = WTERMSIG(status);
            end_ = end;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        pump(std::chrono::milliseconds(10));
    }
    // Output written just before the end may still be queued in the terminal; this reads until
    // nothing is left.
    while (pump(std::chrono::milliseconds(0))) {
    }
    return end_;
}

termios pty_session::terminal_modes() const
{
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
}

// Does at most one read of up to 4096 bytes; false means that nothing was read within the timeout.
bool pty_session::pump(std::chrono::milliseconds timeout)
{
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0 || !(ready.revents & POLLIN))
        return false;
    char bytes[4096];
    ssize_t n = read(master_, bytes, sizeof bytes);
    if (n <= 0)
        return false;
    std::string_view got(bytes, static_cast<size_t>(n));
    output_.append(got);
    screen_.feed(got);
    return true;
}

bool wait_for_row_text(pty_session& session, int row, std::u32string_view text, std::chrono::milliseconds timeout)
{
    return session.wait_until(
        [&] {
            // Rebuilt at each check, because pump may have changed the row. Empty cells read as
            // blanks, so spaces in the text match them.
            std::u32string line;
            for (int x = 0; x < session.screen().columns(); ++x)
                line += session.screen().cell(row, x).glyph;
            return line.find(text) != std::u32string::npos;
        },
        timeout);
}
