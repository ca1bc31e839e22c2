#pragma once
// A DOS host over a directory tree held in memory, for tests of the DOS layer's meaning and of the
// programs on it: chosen calls fail, child runs and directory changes are recorded, and the
// program's end is thrown (program_end) with its message kept.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_host.h"
#include "tests/support/program_end.h"

enum class host_op { rename, open, read, write, close, run };

struct child_run {
    std::string program; // argv[0]
    std::string dir; // the current directory it ran in
    std::vector<std::string> argv;
    friend bool operator==(const child_run&, const child_run&) = default;
};

class fake_dos_host : public dos_host, public recording_process_host {
public:
    // The tree holds the root and the current directory, which becomes drive C:'s root unless set.
    explicit fake_dos_host(std::string cwd = "/disk");

    // The tree. Paths are absolute or relative to the current directory; missing parents are made.
    void add_dir(const std::string& path);
    void write_file(const std::string& path, std::string_view bytes); // keeps the flags of one there
    void set_read_only(const std::string& path, bool read_only = true);
    void set_executable(const std::string& path, bool executable = true);
    // Something that is neither a file nor a directory (a FIFO, a device): every open is refused.
    void add_special(const std::string& path);
    void remove(const std::string& path); // with all it holds
    void rename(const std::string& from, const std::string& to);
    void set_current_dir(const std::string& path);

    bool exists(const std::string& path) const;
    bool is_dir(const std::string& path) const;
    bool is_regular(const std::string& path) const;
    // The bytes of a regular file; "" when there is none.
    std::string read_file(const std::string& path) const;
    // The names in a directory, sorted, without "." and "..".
    std::vector<std::string> dir_names(const std::string& path = ".") const;
    const std::string& cwd() const { return cwd_; }

    // The nth call (1-based) of op fails with the host error; a failed close still closes.
    void fail(host_op op, int nth, int host_error) { failure_ = {op, nth, host_error}; }
    // Runs before every counted call, with its number among calls of the same op.
    std::function<void(host_op, int)> before_call;
    // Stands for the child when set; its result is run_child's.
    std::function<int(const std::vector<std::string>&)> child;

    // Every change and flush, as "rename FROM TO", "write PATH", "create PATH", "remove PATH" and
    // "sync PATH", absolute paths; a run of writes to one file is one entry.
    std::vector<std::string> operations;
    // lock_dir's answer: 0, EWOULDBLOCK for a lock another process holds, or a file system without locks.
    int lock_result = 0;
    std::vector<std::string> locked; // the directories locked

    std::vector<child_run> runs;
    std::vector<std::string> dir_changes; // as given to change_dir
    // The last child's setup: the file its output went to ("" for the program's own) and its entries.
    std::string child_output;
    std::vector<std::string> child_environment;
    // The program's environment, as variable reads it.
    std::map<std::string, std::string> environment;
    // The texts of share_text by their paths, while their handles are open.
    std::map<std::string, std::string> shared_texts;

    int current_dir(std::string& path) override;
    int change_dir(const std::string& path) override;
    int list_dir(const std::string& dir, std::vector<std::string>& names) override;
    int exact_entry(const std::string& path) override;
    int rename_no_replace(const std::string& from, const std::string& to) override;
    int open_read_write(const std::string& path, int& handle) override;
    int read_byte(int handle, uint8_t& byte, bool& at_end) override;
    int write_byte(int handle, uint8_t byte) override;
    int close(int handle) override;
    int file_head(const std::string& path, std::string& head, bool& executable) override;
    int inspect_file(const std::string& path, size_t limit, file_start& start) override;
    int overwrite_start(const std::string& path, std::string_view bytes) override;
    int create_file(const std::string& path, std::string_view bytes, bool durable) override;
    int remove_file(const std::string& path) override;
    int sync_paths(const std::vector<std::string>& paths) override;
    int lock_dir(const std::string& dir, std::chrono::milliseconds wait) override;
    // EBADF when a handle of the setup is not open, as a spawn fails.
    int run_child(const std::vector<std::string>& argv, const child_setup& setup) override;
    int create_output(const std::string& path, int& handle) override;
    int share_text(const std::string& name, std::string_view text, int& handle, std::string& path) override;
    // The path is the directory's own.
    int share_dir(const std::string& dir, int& handle, std::string& path) override;
    std::optional<std::string> variable(const std::string& name) override;
    int make_dirs(const std::string& path) override;
    // The handles open: files, outputs and what was shared.
    size_t open_handles() const { return open_files_.size() + shared_.size(); }

private:
    enum class kind { file, dir, special };
    struct entry {
        kind type = kind::file;
        std::string bytes;
        bool read_only = false;
        bool executable = false;
    };
    struct open_file {
        std::string path;
        size_t position = 0;
    };

    // The absolute path with "." and ".." taken out and one "/" between names.
    std::string absolute(const std::string& path) const;
    static std::string parent_of(const std::string& path);
    const entry* find(const std::string& path) const;
    entry* find(const std::string& path);
    // 0 when the parent of path is a directory, else the host error of reaching it.
    int parent_error(const std::string& path) const;
    // 0 to go on with the call, else the injected error.
    int count(host_op op);
    void note(const std::string& operation);

    std::map<std::string, entry> tree_; // by absolute path
    std::string cwd_;
    std::map<int, open_file> open_files_;
    std::map<int, std::string> shared_; // the path of each shared text or directory
    int next_handle_ = 3;
    struct failure {
        host_op op = host_op::rename;
        int nth = 0;
        int host_error = 0;
    } failure_;
    std::map<host_op, int> calls_;
};
