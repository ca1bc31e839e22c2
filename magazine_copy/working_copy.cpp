/*
 * Keeps unpacked copies of magazines in the user's data folder. copy_name joins a cleaned file
 * name with the hash it is given, so that with short_content_hash a changed file gets another
 * name. ensure_copy returns a copy that is already there, or has the given unpacker fill a hidden
 * folder and renames that into place, holding a lock on the folder of copies meanwhile.
 * start_folder picks the folder of a copy to start in.
 */
#include "magazine_copy/working_copy.h"
#include "magazine_copy/unique_fd.h"

#include <nettle/sha2.h>

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace magazine {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse_errno(const std::string& what)
{
    throw refusal(what + ": " + std::strerror(errno));
}

// Each missing folder on the way made as XDG asks, for the user alone.
void make_folders(const fs::path& folder)
{
    fs::path made;
    // Tries mkdir on each prefix from the top down. EEXIST means that the level is there already,
    // and its mode is left as it is.
    for (const fs::path& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            refuse_errno("cannot make the folder " + made.string());
    }
}

constexpr std::string_view part_mark = ".part-";

} // namespace

fs::path copies_folder()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return fs::path(data) / "quorvantile08";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/')
        throw refusal("no home folder to keep the working copy in (set HOME or XDG_DATA_HOME)");
    return fs::path(home) / ".local" / "share" / "quorvantile08";
}

std::string short_content_hash(int file)
{
    sha256_ctx context;
    sha256_init(&context);
    std::array<uint8_t, 64 * 1024> buffer;
    for (off_t at = 0;;) {
        // pread leaves the descriptor's own position alone, so hashing does not disturb a later
        // reader of the same descriptor.
        const ssize_t n = ::pread(file, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            refuse_errno("cannot read it");
        if (n == 0)
            break;
        sha256_update(&context, static_cast<size_t>(n), buffer.data());
        at += n;
    }
    std::array<uint8_t, SHA256_DIGEST_SIZE> digest;
    sha256_digest(&context, digest.size(), digest.data());
    std::string hex;
    // The first 6 of the digest's 32 bytes give 12 hex digits; a byte 0xa7 gives "a" from its high
    // half and "7" from its low half.
    for (size_t i = 0; i < 6; ++i) {
        static constexpr char digits[] = "0123456789abcdef";
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

std::string copy_name(std::string_view file_name, std::string_view hash)
{
    // Just the last extension goes: "Disk 1.v2.img" ends as "Disk_1.v2" before the hash. A leading
    // dot is no extension and turns into _, so no name made here starts with a dot and
    // ensure_copy's clearing of hidden folders passes it by.
    if (const size_t dot = file_name.rfind('.'); dot != std::string_view::npos && dot > 0)
        file_name = file_name.substr(0, dot);
    std::string name;
    for (const char c : file_name.substr(0, 64)) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == '+' || c == '-' || (c == '.' && !name.empty());
        name += kept ? c : '_';
    }
    if (name.empty())
        name = "magazine";
    return name + "-" + std::string(hash);
}

fs::path ensure_copy(const fs::path& copies, const std::string& name, bool fresh, const unpacker& unpack)
{
    const fs::path copy = copies / name;
    struct stat st { };
    if (!fresh && ::stat(copy.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return copy;
    make_folders(copies);
    const unique_fd folder{::open(copies.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.get() < 0)
        refuse_errno("cannot open the folder " + copies.string());
    // One start at a time makes copies; whoever holds the lock may clear what a cut-short start left.
    if (::flock(folder.get(), LOCK_EX) != 0)
        refuse_errno("cannot lock the folder " + copies.string());
    // Asked again under the lock, since another start may have finished the copy while this one
    // waited.
    if (!fresh && ::fstatat(folder.get(), name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode))
        return copy;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(copies, ignored))
        if (const std::string leaf = entry.path().filename().string();
            leaf.starts_with('.') && leaf.find(part_mark) != std::string::npos)
            fs::remove_all(entry.path(), ignored);

    // Made beside the final place, so the rename stays within one folder. mkdtemp opens its folder
    // to the user alone, hence the change of mode before unpacking.
    std::string part = (copies / ("." + name + std::string(part_mark) + "XXXXXX")).string();
    if (::mkdtemp(part.data()) == nullptr)
        refuse_errno("cannot make a folder in " + copies.string());
    const std::string part_leaf = fs::path(part).filename().string();
    try {
        {
            const unique_fd target{::open(part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
            if (target.get() < 0)
                refuse_errno("cannot open the folder " + part);
            ::fchmod(target.get(), 0755);
            unpack(target.get());
        }
        // An exchange needs both names to exist and swaps them in one step, so the copy's name is
        // not missing at any moment. A plain rename serves when the name is still free.
        if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (::renameat2(folder.get(), part_leaf.c_str(), folder.get(), name.c_str(), RENAME_EXCHANGE) != 0)
                refuse_errno("cannot put the fresh copy in place of " + copy.string());
        } else if (::renameat(folder.get(), part_leaf.c_str(), folder.get(), name.c_str()) != 0) {
            refuse_errno("cannot put the copy in place as " + copy.string());
        }
        if (::fsync(folder.get()) != 0)
            refuse_errno("cannot write the folder " + copies.string());
    } catch (...) {
        fs::remove_all(part, ignored);
        throw;
    }
    // After an exchange the hidden folder holds the old copy.
    fs::remove_all(part, ignored);
    return copy;
}

fs::path start_folder(const fs::path& copy)
{
    std::error_code ec;
    fs::path only_folder;
    int folders = 0;
    for (const auto& entry : fs::directory_iterator(copy, ec)) {
        // Either of these names at the top settles on the copy itself, whatever else lies there.
        // Otherwise a single folder is entered, loose files aside: DISK1 beside readme.txt gives
        // DISK1, while two folders give the copy.
        const std::string name = folded(entry.path().filename().string());
        if (name == "qv_data" || name == "1.dat")
            return copy;
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
            ++folders;
            only_folder = entry.path();
        }
    }
    return folders == 1 ? only_folder : copy;
}

} // namespace magazine
