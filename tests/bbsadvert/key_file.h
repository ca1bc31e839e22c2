#pragma once
// A file holding one byte in a temporary folder, for a standard input with a key waiting;
// removed with its folder at the end of the test.

#include "tests/support/temp_dir.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace bbs::testing {

class key_file {
public:
    explicit key_file(char key)
        : path_((folder_.path() / "key").string())
    {
        std::FILE* file = std::fopen(path_.c_str(), "w");
        if (file == nullptr)
            throw std::runtime_error("cannot write " + path_);
        std::fputc(key, file);
        std::fclose(file);
    }

    const std::string& path() const { return path_; }

private:
    temp_dir folder_{"bbsadvert-key"};
    std::string path_;
};

} // namespace bbs::testing
