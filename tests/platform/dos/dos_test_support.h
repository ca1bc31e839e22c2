// Shared by the DOS layer's and the launcher's tests: a private temporary current directory and
// a POSIX host that fails chosen calls, records what the program writes and exits by throwing.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/posix_dos_host.h"
#include "platform/runtime/runtime.h"

struct program_exit {
    int code;
};

enum class host_op { rename, open, read, write, close, run };

class test_host : public posix_dos_host, public runtime::process_host {
public:
    // The nth call (1-based) of op fails with the host error.
    void fail(host_op op, int nth, int host_error) { failure_ = {op, nth, host_error}; }
    // Runs before every counted call, with its number among calls of the same op.
    std::function<void(host_op, int)> before_call;
    // Replaces the child run when set; gets the command the layer built.
    std::function<int(const std::vector<std::string>&)> child;

    std::string output;

    int rename_no_replace(const std::string& from, const std::string& to) override;
    int open_read_write(const std::string& path, int& handle) override;
    int read_byte(int handle, uint8_t& byte, bool& at_end) override;
    int write_byte(int handle, uint8_t byte) override;
    int close(int handle) override;
    int run_child(const std::vector<std::string>& argv) override;
    void write_output(std::string_view text) override { output += text; }
    [[noreturn]] void exit_program(uint8_t code) override { throw program_exit{code}; }

private:
    // 0 to go on with the real call, else the injected error.
    int count(host_op op);
    struct failure {
        host_op op = host_op::rename;
        int nth = 0;
        int host_error = 0;
    } failure_;
    std::map<host_op, int> calls_;
};

// Runs each test in a fresh temporary directory with a test_host behind the DOS layer.
class dos_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    test_host host;
    std::string dir; // the temporary directory, the current one during the test

private:
    std::string cwd_before_;
    std::optional<runtime::scoped_process_host> process_;
};

// The exit code when run ends the program, else -1.
template <typename F> int exit_code_of(F run)
{
    try {
        run();
    } catch (const program_exit& end) {
        return end.code;
    }
    return -1;
}

void write_file(const std::string& name, const std::string& bytes);
std::string read_file(const std::string& name);
// Names in the current directory, sorted.
std::vector<std::string> dir_names(const std::string& path = ".");

// The parts of a line "Runtime error NNN at SSSS:OOOO." with CR LF, when text is exactly one.
struct error_line_parts {
    std::string number, location;
};
std::optional<error_line_parts> parse_error_line(std::string_view text);
