// Shared by the DOS layer's and the launcher's tests: fixtures over the in-memory host, and over the
// POSIX host in a private temporary directory for what only real files show.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/dos/posix_dos_host.h"
#include "platform/runtime/runtime.h"
#include "tests/support/fake_dos_host.h"
#include "tests/support/program_end.h"

// Each test on a fresh in-memory tree behind the DOS layer; the program's end is thrown. The file
// helpers work on that tree, relative to its current directory.
class dos_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void write_file(const std::string& name, const std::string& bytes) { host.write_file(name, bytes); }
    std::string read_file(const std::string& name) const { return host.read_file(name); }
    std::vector<std::string> dir_names(const std::string& path = ".") const { return host.dir_names(path); }

    fake_dos_host host;

private:
    scoped_dos_host dos_host_{host};
    runtime::scoped_process_host process_host_{host};
};

// Each test in a fresh temporary directory, its current one, with the POSIX host behind the DOS
// layer; the program's end is thrown with its message in process.output.
class posix_dos_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    posix_dos_host host;
    recording_process_host process;
    std::string dir; // the temporary directory

private:
    std::string cwd_before_;
    scoped_dos_host dos_host_{host};
    runtime::scoped_process_host process_host_{process};
};

// Real files, for tests on the POSIX host.
void write_file(const std::string& name, const std::string& bytes);
std::string read_file(const std::string& name);
// Names in the directory, sorted.
std::vector<std::string> dir_names(const std::string& path = ".");

// The parts of a line "Runtime error NNN at SSSS:OOOO." with CR LF, when text is exactly one.
struct error_line_parts {
    std::string number, location;
};
std::optional<error_line_parts> parse_error_line(std::string_view text);
