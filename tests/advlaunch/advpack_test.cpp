// advpack on a directory, and the demo advert it prepares shown by advlaunch.
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "tests/advlaunch/advert_files.h"
#include "advlaunch/advert_journal.h"
#include "advlaunch/data_files.h"
#include "tests/platform/dos/dos_test_support.h"

namespace {

namespace fs = std::filesystem;
using advpack = posix_dos_test;

// Runs the command in the current directory; its exit code, with its output in out and err.
int run(const std::string& command, std::string* out = nullptr, std::string* err = nullptr)
{
    // Output goes to the parent directory because the shell creates these files before the command
    // starts, and in the current directory they would count among the files being converted. A
    // shell that outlives a command killed by a signal exits with 128 plus its number, so SIGKILL
    // (9) comes back as 137.
    const int status = std::system((command + " > ../run.out 2> ../run.err").c_str());
    if (out)
        *out = read_file("../run.out");
    if (err)
        *err = read_file("../run.err");
    fs::remove("../run.out");
    fs::remove("../run.err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Packing is what advpack does without an option. The dot is resolved when the command runs, so it
// means the directory that SetUp has entered by then.
const std::string advpack_command = std::string(QV_ADVPACK) + " .";

void write_working_advert(const std::string& player)
{
    for (size_t row = 0; row < data_file_table.size(); ++row)
        write_file(data_file_table[row].working_name, plain_content(row, player));
}

// Gives the test a subdirectory of its own, so that run.out, the traces and other helpers can lie
// one level up without showing in dir_names() or snapshot().
class advpack_dir : public advpack {
protected:
    void SetUp() override
    {
        // The base goes first, as "advert" is created relative to the directory it leaves current.
        advpack::SetUp();
        fs::create_directory("advert");
        fs::current_path("advert");
    }
};

TEST_F(advpack_dir, packs_into_the_stored_form_and_back)
{
    // Longer than the scrambled part of pramuzet.exe: its count of 100 covers 99 bytes, so 51 of
    // the 150 stay plain and both parts are compared.
    const std::string player(150, 'p');
    write_working_advert(player);
    EXPECT_EQ(run(advpack_command), 0);
    for (size_t row = 0; row < data_file_table.size(); ++row)
        EXPECT_EQ(read_file(data_file_table[row].stored_name), stored_content(row, player));
    // The stored files were all read above, so an equal count means that no working name and no
    // record is left beside them.
    EXPECT_EQ(dir_names().size(), data_file_table.size());
    EXPECT_EQ(run(std::string(QV_ADVPACK) + " --unpack ."), 0);
    for (size_t row = 0; row < data_file_table.size(); ++row)
        EXPECT_EQ(read_file(data_file_table[row].working_name), plain_content(row, player));
    EXPECT_EQ(dir_names().size(), data_file_table.size());
}

// Names, modes and contents; a file that is not regular by its type alone, as reading it could wait.
std::map<std::string, std::string> snapshot()
{
    std::map<std::string, std::string> files;
    for (const std::string& name : dir_names()) {
        // lstat describes a link itself, not its target. The mode holds type and permission bits
        // together, so a changed permission shows as a difference too: a regular file with 0644
        // gives "33188:" and then its content.
        struct stat st;
        ::lstat(name.c_str(), &st);
        files[name] = std::to_string(st.st_mode) + ":" + (S_ISREG(st.st_mode) ? read_file(name) : "");
    }
    return files;
}

// Runs the command as an unprivileged user when the tests run as root, who may read and write in
// any directory; the whole test directory is given to that user first.
int run_unprivileged(const std::string& command, std::string* err)
{
    // Permission bits already bind any other user, so a plain run will do.
    if (::geteuid() != 0)
        return run(command, nullptr, err);
    constexpr uid_t nobody = 65534;
    // Starts one level up, as the child must also create run.out and run.err there. The owner has
    // to change because the callers restrict the owner's permission bits, which apply to the child
    // only once it owns the directory.
    const fs::path top = fs::current_path().parent_path();
    // A folder the unprivileged run cannot take over is a broken fixture, not a result.
    if (::chown(top.c_str(), nobody, nobody) != 0)
        return -1;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top))
        if (::lchown(entry.path().c_str(), nobody, nobody) != 0)
            return -1;
    const std::string shell_command = command + " > ../run.out 2> ../run.err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The user ID goes last: after setuid the process may no longer change its groups. The
        // child leaves through _exit, so it does not run the test program's exit handlers, and 126
        // or 127 cannot be mistaken for an exit code of advpack that the tests expect.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(126);
        ::execl("/bin/sh", "sh", "-c", shell_command.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (err)
        *err = read_file("../run.err");
    fs::remove("../run.out");
    fs::remove("../run.err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One way to make the directory unfit: spoil runs in the current directory once the advert is
// written, and every one of the messages must appear in the error output of the single run that
// follows.
struct bad_dir {
    std::string what;
    bool unpack; // the directory is packed first
    std::function<void()> spoil;
    std::vector<std::string> messages;
};

// Whatever advpack cannot convert as the launcher would find the files, it refuses before it
// changes anything, with its own message and exit code 1.
TEST_F(advpack_dir, refuses_before_it_changes_anything)
{
    const std::string player(150, 'p');
    // The lengths follow from the table's counts: pro.fli has 20, which covers 19 bytes, so the 5
    // bytes of "short" are too few.
    const bad_dir cases[] = {
        {"missing", false, [] { fs::remove("magic.voc"); }, {"no file magic.voc"}},
        {"stored name taken", false, [] { write_file("5.DAT", "in the way"); }, {"5.DAT is there already"}},
        {"short", false, [] { write_file("pro.fli", "short"); }, {"pro.fli is shorter than its 19-byte prefix"}},
        {"read-only", false, [] { ::chmod("magic.voc", 0444); }, {"magic.voc is read-only"}},
        {"case variants", false,
            [] {
                // The sizes lie on either side of the 186 bytes that the count of 187 covers: one
                // variant would be too short and the other long enough, but the clash of names has
                // to be reported.
                write_file("pramuzet.act", std::string(10, 'a'));
                write_file("PRAMUZET.ACT", std::string(300, 'A'));
            },
            {"pramuzet.act and PRAMUZET.ACT differ only in case"}},
        {"a read-only case variant", false,
            [] {
                // Two faults on one file: both must be named in the same run, so the check may not
                // stop at the first.
                write_file("PRO.FLI", std::string(30, 'P'));
                ::chmod("pro.fli", 0444);
            },
            {"pro.fli and PRO.FLI differ only in case", "pro.fli is read-only"}},
        {"stored case variants", true, [] { write_file("1.DAT", std::string(200, 'x')); },
            {"1.dat and 1.DAT differ only in case"}},
        {"a FIFO", false, [] { fs::remove("clssnd.voc"), ::mkfifo("clssnd.voc", 0644); },
            {"clssnd.voc is not a regular file"}},
        {"a showing cut short", true, [] { write_file(journal_name, "QVAJRNL1"); }, {"run advpack --repair first"}},
    };
    for (const bad_dir& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one directory, so each starts by clearing what the last one left,
        // read-only files and the FIFO included.
        for (const std::string& name : dir_names())
            fs::remove(name);
        write_working_advert(player);
        if (c.unpack) {
            ASSERT_EQ(run(advpack_command), 0);
        }
        c.spoil();
        // Taken after spoil, so that a difference later can come only from the advpack run.
        const auto before = snapshot();
        std::string err;
        EXPECT_EQ(run(std::string(QV_ADVPACK) + (c.unpack ? " --unpack ." : " ."), nullptr, &err), 1);
        for (const std::string& message : c.messages)
            EXPECT_NE(err.find(message), std::string::npos) << err;
        EXPECT_EQ(err.find("Runtime error"), std::string::npos) << err;
        EXPECT_EQ(snapshot(), before);
    }
    // Wrong usage exits with 2, apart from the 1 for a refused directory. Packing has no option of
    // its own, so --pack counts as unknown.
    std::string err;
    EXPECT_EQ(run(QV_ADVPACK, nullptr, &err), 2);
    EXPECT_TRUE(err.starts_with("usage: advpack")) << err;
    EXPECT_EQ(run(std::string(QV_ADVPACK) + " --pack .", nullptr, &err), 2);
}

// A directory it may not list or not rename in: refused, nothing changed.
TEST_F(advpack_dir, a_directory_it_may_not_change_is_refused)
{
    const std::string player(150, 'p');
    struct mode_case {
        fs::perms perms;
        const char* message;
    };
    // Without read permission the names cannot be listed, though known files could still be
    // opened; without write permission they can be listed but not renamed. Root is not held to
    // these bits, hence run_unprivileged.
    for (const mode_case& c : {mode_case{fs::perms::owner_write | fs::perms::owner_exec, "cannot be listed"},
             mode_case{fs::perms::owner_read | fs::perms::owner_exec, "cannot be renamed"}}) {
        SCOPED_TRACE(c.message);
        fs::permissions(".", fs::perms::owner_all);
        for (const std::string& name : dir_names())
            fs::remove(name);
        write_working_advert(player);
        const auto before = snapshot();
        fs::permissions(".", c.perms);
        std::string err;
        EXPECT_EQ(run_unprivileged(advpack_command, &err), 1);
        // Must come before the snapshot, which could not list the directory under the first mode
        // when the tests run as an ordinary user.
        fs::permissions(".", fs::perms::owner_all);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(snapshot(), before);
    }
}

// A showing killed half way is put back by --repair, as the launcher's next start would.
TEST_F(advpack_dir, repair_puts_back_a_showing_cut_short)
{
    // $PPID is the process that started the script, here the launcher. The row of # brings the
    // script to 123 bytes, more than the 99 that are scrambled in pramuzet.exe.
    const std::string killing_player = "#!/bin/sh\n"
                                       "# Kills the launcher that runs it.\n"
                                       "kill -KILL $PPID\n"
        + std::string(60, '#') + "\n";
    write_working_advert(killing_player);
    ::chmod("pramuzet.exe", 0755);
    ASSERT_EQ(run(advpack_command), 0);
    const auto packed = snapshot();
    EXPECT_EQ(run(QV_ADVLAUNCH), 128 + SIGKILL) << "the shell tells the launcher was killed";
    EXPECT_TRUE(fs::exists("pramuzet.exe") && fs::exists(journal_name));
    std::string err;
    EXPECT_EQ(run(std::string(QV_ADVPACK) + " --repair .", nullptr, &err), 0);
    EXPECT_NE(err.find("put back pramuzet.exe"), std::string::npos) << err;
    EXPECT_EQ(snapshot(), packed);
    // A second repair finds the work done and says so with 3, so a caller can tell it from the 0
    // of a repair that put files back.
    EXPECT_EQ(run(std::string(QV_ADVPACK) + " --repair .", nullptr, &err), 3);
    EXPECT_NE(err.find("nothing to repair"), std::string::npos) << err;
}

// What --repair found and did, each with its own exit code; a record it cannot trust while files
// lie revealed is all there is to put them back from, so it stays.
TEST_F(advpack_dir, repair_tells_what_it_found)
{
    const std::string killing_player = "#!/bin/sh\nkill -KILL $PPID\n" + std::string(120, '#') + "\n";
    struct found {
        const char* what;
        std::function<void()> spoil; // on a showing killed during its player
        int code;
        const char* message;
        bool record_kept;
    };
    const found cases[] = {
        {"a showing cut short", [] {}, 0, "the advert is in its stored form", false},
        {"a damaged record", [] { write_file(journal_name, read_file(journal_name).substr(0, 40)); }, 1, "is damaged",
            true},
        {"a record of other names",
            [] {
                // Decoding and encoding again keeps the record well formed, so what has to be
                // noticed is the wrong name and not broken bytes.
                advert_journal journal = *decode_journal(read_file(journal_name));
                journal.entries[2].working_name = "other.voc";
                fs::remove(journal_name);
                write_file(journal_name, encode_journal(journal));
            },
            1, "is damaged", true},
        {"an unreadable record", [] { fs::remove(journal_name), fs::create_directory(journal_name); }, 1,
            "cannot be read", true},
        {"a missing file", [] { fs::remove("magic.voc"); }, 1, "missing: 4.dat", false},
        {"a file not the advert's", [] { write_file("pro.fli", "another file"); }, 1,
            "left under working names, not recognisably the advert's: pro.fli", false},
    };
    for (const found& c : cases) {
        SCOPED_TRACE(c.what);
        // The unreadable record is a directory under the journal's name, so the cleaning must take
        // directories as well as files.
        for (const std::string& name : dir_names())
            fs::remove_all(name);
        write_working_advert(killing_player);
        ::chmod("pramuzet.exe", 0755);
        ASSERT_EQ(run(advpack_command), 0);
        const auto packed = snapshot();
        EXPECT_EQ(run(QV_ADVLAUNCH), 128 + SIGKILL);
        c.spoil();
        const auto spoiled = snapshot();
        std::string err;
        EXPECT_EQ(run(std::string(QV_ADVPACK) + " --repair .", nullptr, &err), c.code);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // Exit code 1 does not settle this: with a missing or foreign file the rest is put back
        // and the record goes, while a record that cannot be used stays.
        EXPECT_EQ(fs::exists(journal_name), c.record_kept);
        if (c.record_kept) {
            EXPECT_EQ(snapshot(), spoiled) << "nothing is touched under a record that cannot be trusted";
        }
        if (c.code == 0) {
            EXPECT_EQ(snapshot(), packed);
        }
    }
    // Packed but never shown, so there is no record to work from.
    for (const std::string& name : dir_names())
        fs::remove_all(name);
    write_working_advert(killing_player);
    ASSERT_EQ(run(advpack_command), 0);
    std::string err;
    EXPECT_EQ(run(std::string(QV_ADVPACK) + " --repair .", nullptr, &err), 3) << "a clean folder";
    EXPECT_NE(err.find("nothing to repair"), std::string::npos) << err;
}

TEST_F(advpack_dir, help_and_the_end_of_options)
{
    // Help that was asked for goes to standard output with 0; the usage text after a wrong call is
    // looked for in the error output, with 2.
    std::string out;
    EXPECT_EQ(run(std::string(QV_ADVPACK) + " --help", &out), 0);
    EXPECT_TRUE(out.starts_with("usage: advpack")) << out;
    EXPECT_EQ(run(std::string(QV_ADVPACK) + " --bogus ."), 2);
    EXPECT_EQ(run(std::string(QV_ADVPACK) + " --unpack --repair ."), 2);
    EXPECT_EQ(run(std::string(QV_ADVPACK) + " . extra"), 2);
    write_working_advert(std::string(150, 'p'));
    // Moves the advert out of the current directory, so that the checks below depend on advpack
    // working in the directory it is given.
    fs::create_directory("../-dir");
    for (const std::string& name : dir_names())
        fs::rename(name, "../-dir/" + name);
    EXPECT_EQ(run(std::string(QV_ADVPACK) + " -- ../-dir"), 0) << "-- ends the options";
    EXPECT_TRUE(fs::exists("../-dir/1.dat"));
    EXPECT_EQ(run(std::string(QV_ADVPACK) + " --repair -- ../-dir"), 3);
}

// pack, unpack and repair each remove their record only once everything it covers is on the disk.
TEST_F(advpack_dir, the_record_goes_only_after_everything_is_on_the_disk)
{
    if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not available or may not trace";
    // A sanitizer build's leak check cannot run under a tracer.
    const char* options = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str(), 1);
    const std::string killing_player = "#!/bin/sh\nkill -KILL $PPID\n" + std::string(120, '#') + "\n";
    write_working_advert(killing_player);
    ::chmod("pramuzet.exe", 0755);
    // strace -y prints the resolved path of a descriptor, so a symbolic link in the path has to be
    // resolved here for the two to match.
    const std::string dir = fs::canonical(".").string(), record = dir + "/" + journal_name;
    // Runs advpack under strace, limited to calls that open, write, rename, remove or sync, and
    // returns the fault found in their order, or an empty string. The trace lies outside the
    // directory under test.
    const auto traced = [&](const std::string& arguments) {
        EXPECT_EQ(run("strace -o ../trace -y -e trace=openat,write,pwrite64,renameat2,unlink,fsync,fdatasync "
                      + std::string(QV_ADVPACK) + arguments),
            0)
            << arguments;
        const std::string fault = durable_order_fault(operations_of_trace(read_file("../trace"), dir), dir, record);
        fs::remove("../trace");
        return fault;
    };
    // Each run prepares the next: unpack needs the stored form, and the second pack restores it
    // for the launcher, whose killed showing then gives --repair something to do.
    EXPECT_EQ(traced(" ."), "");
    EXPECT_EQ(traced(" --unpack ."), "");
    EXPECT_EQ(traced(" ."), "");
    EXPECT_EQ(run(QV_ADVLAUNCH), 128 + SIGKILL);
    EXPECT_EQ(traced(" --repair ."), "");
}

// advpack killed while it converts: --repair leaves the files in the stored form, whichever way
// the conversion went.
TEST_F(advpack_dir, a_conversion_cut_short_is_repaired)
{
    if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not available or may not trace";
    const std::string player(150, 'p');
    write_working_advert(player);
    ASSERT_EQ(run(advpack_command), 0);
    const auto packed = snapshot();
    struct kill_point {
        bool unpack;
        const char* call;
        int nth;
    };
    // The kills are spread from early to late, in renames and in writes, for both directions.
    const kill_point points[] = {{false, "renameat2", 3}, {false, "pwrite64", 5}, {false, "renameat2", 7},
        {true, "renameat2", 1}, {true, "pwrite64", 4}, {true, "renameat2", 6}};
    for (const kill_point& p : points) {
        SCOPED_TRACE(testing::Message() << (p.unpack ? "unpack, " : "pack, ") << p.call << " #" << p.nth);
        for (const std::string& name : dir_names())
            fs::remove(name);
        write_working_advert(player);
        if (p.unpack) {
            ASSERT_EQ(run(advpack_command), 0);
        }
        // The first point becomes "-e inject=renameat2:signal=SIGKILL:when=3", which kills advpack
        // at its third renameat2 call.
        const std::string command = "strace -o /dev/null -e trace=" + std::string(p.call) + " -e inject=" + p.call
            + ":signal=SIGKILL:when=" + std::to_string(p.nth) + " " + QV_ADVPACK + (p.unpack ? " --unpack ." : " .");
        EXPECT_EQ(run(command), 128 + SIGKILL);
        // Shows that the kill fell between writing the record and removing it; otherwise there
        // would be nothing to repair.
        EXPECT_TRUE(fs::exists(journal_name));
        std::string err;
        EXPECT_EQ(run(std::string(QV_ADVPACK) + " --repair .", nullptr, &err), 0) << err;
        EXPECT_EQ(snapshot(), packed);
    }
}

// The demo player reports each medium it finds scrambled.
TEST_F(advpack_dir, demo_advert_shows_with_plain_media)
{
    fs::copy_file(QV_DEMO_PLAYER, "pramuzet.exe");
    // The media keep their own file names, so these must be the working names of the table for
    // packing to find them.
    for (const fs::directory_entry& medium : fs::directory_iterator(QV_DEMO_MEDIA))
        fs::copy_file(medium.path(), medium.path().filename());
    EXPECT_EQ(run(advpack_command), 0);
    std::map<std::string, std::string> packed;
    for (const std::string& name : dir_names())
        packed[name] = read_file(name);
    std::string out;
    EXPECT_EQ(run(QV_ADVLAUNCH, &out), 0);
    // Searched as one unbroken string, so another order or a line in between fails the test.
    EXPECT_NE(out.find("[animation close.fli]\n[sound clssnd.voc]\n[animation pro.fli]\n[sound magic.voc]\n"
                       "[animation pro1.fli]\n"),
        std::string::npos)
        << out;
    std::map<std::string, std::string> after;
    for (const std::string& name : dir_names())
        after[name] = read_file(name);
    EXPECT_EQ(after, packed);
    EXPECT_EQ(packed.size(), data_file_table.size());
}

} // namespace
