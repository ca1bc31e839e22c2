// qvcopy: starts a magazine's program in the working copy of its floppy image or archive.
//
// usage: qvcopy [--fresh | --where] [--] FILE [PROGRAM]
//
// The launcher hands it the file and the program to run; it makes or reuses the copy, changes into
// it and becomes the program. --where prints the copy's folder and starts nothing.
#include "magazine_copy/magazine_file.h"
#include "magazine_copy/unique_fd.h"
#include "magazine_copy/unpack.h"
#include "magazine_copy/working_copy.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Wrong usage exits with 2, which keeps it apart from the 1 that failures give.
int usage()
{
    std::fputs("usage: qvcopy [--fresh | --where] [--] FILE [PROGRAM]\n", stderr);
    return 2;
}

// A program started with 0, 1 or 2 closed would meet our own files there.
void fill_standard_descriptors()
{
    // open returns the lowest free descriptor, so going upwards fills each gap with its own
    // number: with only 1 closed, /dev/null becomes 1. These are opened without O_CLOEXEC and so
    // stay open in the started program. Any other number ends the process without a message, as
    // stderr may not exist yet.
    for (int fd = 0; fd < 3; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            std::_Exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to run before anything else is opened, or that file could take one of the three numbers.
    fill_standard_descriptors();
    // Names come out of the libraries in UTF-8.
    ::setlocale(LC_CTYPE, "C.UTF-8");
    bool fresh = false, where = false;
    int at = 1;
    // A lone "-" is taken as a file name, not an option, and "--" ends the options so that FILE
    // may begin with a dash.
    for (; at < argc && argv[at][0] == '-' && argv[at][1] != '\0'; ++at) {
        const std::string option = argv[at];
        if (option == "--") {
            ++at;
            break;
        }
        if (option == "--fresh")
            fresh = true;
        else if (option == "--where")
            where = true;
        else
            return usage();
    }
    // A start needs both FILE and PROGRAM. With --where PROGRAM may be left out and is ignored if
    // given.
    if (at >= argc || argc - at > 2 || (fresh && where) || (!where && argc - at != 2))
        return usage();
    const std::string file_name = argv[at];
    const auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "quorvantile08: %s: %s\n", file_name.c_str(), why.c_str());
        return 1;
    };
    const auto warn = [&](const std::string& what) {
        std::fprintf(stderr, "quorvantile08: %s: %s\n", file_name.c_str(), what.c_str());
    };

    try {
        // O_CLOEXEC keeps the magazine's file from staying open in the program that replaces this
        // process.
        const magazine::unique_fd file{::open(file_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
        struct stat st { };
        if (file.get() < 0)
            return fail(std::string("cannot read it: ") + std::strerror(errno));
        if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return fail("neither a folder, a floppy image nor an archive");
        std::vector<uint8_t> head(magazine::detection_head_bytes);
        // pread leaves the file position alone. A failed read gives an empty head, which is then
        // reported as an unknown format.
        const ssize_t got = ::pread(file.get(), head.data(), head.size(), 0);
        head.resize(got > 0 ? static_cast<size_t>(got) : 0);
        const magazine::detection found = magazine::detect_format(head);
        if (found.format == magazine::file_format::unknown)
            return fail("neither a floppy image nor an archive this launcher reads (told by its content)");
        // Only a shorter file is refused: an image that declares 1474560 bytes fails at 1000000,
        // while extra bytes after the volume are accepted.
        if (found.format == magazine::file_format::fat && static_cast<uint64_t>(st.st_size) < found.volume_bytes)
            return fail("truncated: the image's boot sector gives " + std::to_string(found.volume_bytes)
                + " bytes, the file holds " + std::to_string(st.st_size));

        const fs::path copies = magazine::copies_folder();
        // Built from the base name and a hash of the content, so the folder the file lies in does
        // not affect the copy's name.
        const std::string name
            = magazine::copy_name(fs::path(file_name).filename().string(), magazine::short_content_hash(file.get()));
        // Answered before ensure_copy, so the printed folder need not exist yet.
        if (where) {
            std::printf("%s\n", (copies / name).c_str());
            // The text may still be buffered; flushing here turns a failed write into exit code 1.
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        // ensure_copy decides whether the callback runs; when it does, it unpacks the already
        // opened file into the folder descriptor it is given.
        const fs::path copy = magazine::ensure_copy(copies, name, fresh,
            [&](int folder) { magazine::unpack(file.get(), found.format, folder, magazine::copy_limits{}, warn); });
        const fs::path start = magazine::start_folder(copy);
        // Comes before execv, so that a relative PROGRAM is looked up inside the copy and starts
        // with it as its current folder.
        if (::chdir(start.c_str()) != 0)
            return fail("cannot enter " + start.string() + ": " + std::strerror(errno));
        const std::string program = argv[at + 1];
        // The program gets its own name and no further arguments. execv takes pointers to
        // non-const characters but does not change them, hence the cast.
        char* const program_argv[] = {const_cast<char*>(program.c_str()), nullptr};
        ::execv(program.c_str(), program_argv);
        // Reached only when execv fails, since on success this process has become the program.
        return fail("cannot start " + program + ": " + std::strerror(errno));
    } catch (const magazine::refusal& refused) {
        return fail(refused.what());
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
