#pragma once
// An open file descriptor, closed at the end of its scope.

#include <unistd.h>

#include <utility>

namespace magazine {

class unique_fd {
public:
    explicit unique_fd(int fd = -1)
        : fd_(fd)
    {
    }
    ~unique_fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    unique_fd(unique_fd&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    unique_fd& operator=(unique_fd&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace magazine
