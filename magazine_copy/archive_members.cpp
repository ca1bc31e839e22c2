/*
 * Unpacks an archive through libarchive into a member_tree, one entry at a time in stored order.
 * Each entry's name is split and checked before anything is created for it; then the entry becomes
 * a link, a folder or a file whose data blocks are copied across. Whatever cannot be accepted is
 * thrown as a refusal, which ends the whole run and leaves the entries already made in the tree.
 * The archive handle and the output descriptors are held by owning objects, so a throw releases
 * them.
 */
#include "magazine_copy/unpack.h"
#include "magazine_copy/unique_fd.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace magazine {
namespace {

using archive_ptr = std::unique_ptr<archive, int (*)(archive*)>;

// libarchive gives a null text when it has recorded no error, as when the lseek before opening is
// what failed.
std::string error_of(archive* a)
{
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "unreadable";
}

// Enables only the format already detected, so libarchive does not guess again and take the file
// for something else.
archive_ptr reader_for(file_format format)
{
    archive_ptr a(archive_read_new(), archive_read_free);
    // Stays null for 7z, which stores its names as Unicode and so needs no code page.
    const char* name = nullptr;
    switch (format) {
    case file_format::zip:
        archive_read_support_format_zip(a.get());
        name = "zip";
        break;
    case file_format::lha:
        archive_read_support_format_lha(a.get());
        name = "lha";
        break;
    case file_format::rar:
        archive_read_support_format_rar(a.get());
        archive_read_support_format_rar5(a.get());
        name = "rar";
        break;
    case file_format::cab:
        archive_read_support_format_cab(a.get());
        name = "cab";
        break;
    case file_format::seven_zip:
        archive_read_support_format_7zip(a.get());
        break;
    default:
        throw refusal("not an archive libarchive reads");
    }
    // DOS archivers stored names in the PC's code page; names marked as Unicode keep theirs.
    if (name != nullptr)
        archive_read_set_format_option(a.get(), name, "hdrcharset", "CP437");
    return a;
}

// Prefers the UTF-8 form, falls back to the local one when libarchive cannot convert the name, and
// gives an empty string when both are null.
std::string text_of(const char* utf8, const char* local)
{
    return utf8 != nullptr ? utf8 : local != nullptr ? local : "";
}

// Returns normally for none and empty; the caller has already skipped entries with an empty name.
void refuse_name(const std::string& name, name_problem problem)
{
    switch (problem) {
    case name_problem::absolute:
        throw refusal(name + ": an absolute path");
    case name_problem::parent:
        throw refusal(name + ": a path out of its folder (\"..\")");
    case name_problem::bad_character:
        throw refusal(name + ": a name DOS cannot hold");
    case name_problem::empty:
    case name_problem::none:
        break;
    }
}

} // namespace

void unpack_archive(int file, file_format format, member_tree& tree)
{
    archive_ptr a = reader_for(format);
    // archive_read_open_fd reads on from the descriptor's current position, so it is put back to
    // the start first.
    if (::lseek(file, 0, SEEK_SET) != 0 || archive_read_open_fd(a.get(), file, 64 * 1024) != ARCHIVE_OK)
        throw refusal("damaged or truncated: " + error_of(a.get()));
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // libarchive's codes fall with severity: warnings are let through, and only a failed or
        // fatal status stops the run.
        if (status < ARCHIVE_WARN)
            throw refusal("damaged or truncated: " + error_of(a.get()));
        const std::string name = text_of(archive_entry_pathname_utf8(entry), archive_entry_pathname(entry));
        if (archive_entry_is_encrypted(entry))
            throw refusal(name + ": password-protected");
        const member_name member = split_member_name(name);
        // A name such as "./" has no parts left and stands for the copy's own folder, so there is
        // nothing to create.
        if (member.problem == name_problem::empty)
            continue;
        refuse_name(name, member.problem);
        // Tested before the file type, so that a hard link is not created as a regular file.
        if (const char* hard = archive_entry_hardlink(entry)) {
            tree.add_link(member, text_of(archive_entry_hardlink_utf8(entry), hard), false);
            continue;
        }
        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
            tree.add_folder(member);
            continue;
        case AE_IFLNK:
            tree.add_link(member, text_of(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry)), true);
            continue;
        case AE_IFREG:
            break;
        default:
            throw refusal(name + ": a device or special file");
        }
        // Any one execute bit marks the file executable: 0755 & 0111 is nonzero, 0644 & 0111 is 0.
        const unique_fd out{tree.create_file(member, (archive_entry_perm(entry) & 0111) != 0)};
        // A negative descriptor means there is nothing to write; the next header call passes over
        // the data left unread.
        if (out.get() < 0)
            continue;
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(a.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read < ARCHIVE_WARN)
                throw refusal(name + ": damaged or truncated: " + error_of(a.get()));
            // Counted before the write, so a total the tree refuses never reaches the disk.
            tree.count_bytes(size);
            // Blocks carry their own offsets, so a gap between them in a sparse file is left as a
            // hole that reads as zeros. A short write counts as a failure.
            if (::pwrite(out.get(), block, size, offset) != static_cast<ssize_t>(size))
                throw refusal(name + ": cannot be written");
        }
        if (archive_entry_mtime_is_set(entry)) {
            // Only the modification time is set. The result is not checked, so a file whose time
            // cannot be set is still kept.
            const timespec times[2] = {{0, UTIME_OMIT}, {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
            ::futimens(out.get(), times);
        }
    }
}

} // namespace magazine
