// The one write loop for terminals and standard output: everything goes out or the caller learns
// why not, with what is left still its own.

#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

namespace {

struct pipe_pair {
    int read_end = -1;
    int write_end = -1;
    pipe_pair()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
    ~pipe_pair()
    {
        for (int fd : {read_end, write_end})
            if (fd >= 0)
                close(fd);
    }
};

std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
}

} // namespace

TEST(write_out, a_full_pipe_stops_it_with_the_rest_left_and_a_closed_one_fails)
{
    pipe_pair pipe;
    ASSERT_GE(pipe.write_end, 0);
    ASSERT_EQ(fcntl(pipe.write_end, F_SETFL, O_NONBLOCK), 0);
    const int capacity = fcntl(pipe.write_end, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);

    // More than the pipe holds: what it took is off the front, the rest is still to send.
    const std::string bytes = pattern(static_cast<size_t>(capacity) * 3 + 5);
    std::string_view rest = bytes;
    EXPECT_EQ(runtime::write_out(pipe.write_end, rest), runtime::write_result::would_block);
    EXPECT_EQ(rest.size(), bytes.size() - static_cast<size_t>(capacity));
    EXPECT_EQ(rest.data(), bytes.data() + capacity);
    std::string arrived(static_cast<size_t>(capacity), '\0');
    ASSERT_EQ(read(pipe.read_end, arrived.data(), arrived.size()), capacity);
    EXPECT_EQ(arrived, bytes.substr(0, static_cast<size_t>(capacity)));

    // Nothing to write is done at once.
    std::string_view nothing;
    EXPECT_EQ(runtime::write_out(pipe.write_end, nothing), runtime::write_result::done);

    // Nobody reading: a failure, with nothing taken off.
    close(pipe.read_end);
    pipe.read_end = -1;
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &before), 0);
    const size_t left = rest.size();
    EXPECT_EQ(runtime::write_out(pipe.write_end, rest), runtime::write_result::failed);
    EXPECT_EQ(rest.size(), left);
    sigaction(SIGPIPE, &before, nullptr);
}
