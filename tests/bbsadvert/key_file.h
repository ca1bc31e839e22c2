#pragma once
// A file holding one byte in a temporary folder, for a standard input with a key waiting;
// removed with its folder at the end of the test.

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace bbs::testing {

class key_file {
public:
    explicit key_file(char key) { std::ofstream(folder_.path() / "key", std::ios::binary) << key; }

    std::string path() const { return (folder_.path() / "key").string(); }

private:
    temp_dir folder_{"bbsadvert-key"};
};

} // namespace bbs::testing
