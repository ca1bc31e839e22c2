#pragma once
// A file holding one byte in a temporary folder, for a standard input with a key waiting;
// removed with its folder at the end of the test.

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace bbs::testing {

class key_file {
public:
    explicit key_file(char key)
    {
        if (mkdtemp(folder_) == nullptr)
            throw std::runtime_error("mkdtemp");
        path_ = std::string(folder_) + "/key";
        std::FILE* file = std::fopen(path_.c_str(), "w");
        if (file == nullptr)
            throw std::runtime_error("cannot write " + path_);
        std::fputc(key, file);
        std::fclose(file);
    }
    ~key_file()
    {
        std::remove(path_.c_str());
        rmdir(folder_);
    }
    key_file(const key_file&) = delete;
    key_file& operator=(const key_file&) = delete;

    const std::string& path() const { return path_; }

private:
    char folder_[32] = "/tmp/bbsadvert-key-XXXXXX";
    std::string path_;
};

} // namespace bbs::testing
