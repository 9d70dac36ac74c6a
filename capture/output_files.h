#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

// Files and folders of the capture tool's outputs. A file appears whole or
// not at all: it is written under a hidden temporary name in its own folder
// and renamed to its name once complete. A run never removes or damages a
// file it did not create: a file of that name that was there before is
// replaced only at the end of a run that succeeded.

// PROGRAM-NNNNN.png for frame `number` of a run whose last frame is `last`:
// the number padded to the digits of `last`, at least five, so that the
// names of one run sort in frame order.
std::string frame_file_name(std::string_view program, uint64_t number, uint64_t last);

// A folder as the user gave it, without trailing slashes ("/" stays "/").
std::string without_trailing_slashes(std::string path);

// The folder of `path` ("." for a bare name) and its last component.
std::string folder_of(const std::string &path);
std::string base_of(const std::string &path);

// The process that makes a temporary file, marked in its name: its pid and
// its start time (in clock ticks since boot, /proc/PID/stat), which tell it
// from a later process of the same pid.
struct process_mark {
    uint32_t pid = 0;
    uint64_t start = 0;
};
// This process's mark (start 0 where /proc cannot tell it).
process_mark this_process();
// Whether the process of a mark has ended: no process of that pid runs, or
// one that started at another time. False where /proc cannot tell.
bool process_ended(const process_mark &mark);

// The hidden temporary name beside `path` for the given token, made by the
// process `mark` (this one unless given):
// DIR/.NAME.<16 hex digits>-<pid, 8 hex>-<start, 16 hex>.capture, NAME cut
// (at a UTF-8 character boundary) so that the whole fits in NAME_MAX.
std::string temporary_path(const std::string &path, uint64_t token);
std::string temporary_path(const std::string &path, uint64_t token, const process_mark &mark);
// Whether a file name has the form temporary_path gives; its maker in
// `mark`, when given.
bool is_temporary_name(std::string_view name, process_mark *mark = nullptr);
// A token for temporary_path, from the kernel's random source.
uint64_t random_token();

// Creates a temporary beside `path` under a fresh token, its name in
// `temp`. Returns its descriptor, or -1 with errno set.
int create_temporary_beside(const std::string &path, std::string &temp);

// Writes `size` bytes as the file `name` in the folder `dir_fd` (AT_FDCWD:
// names as given) through the temporary `temp` there: renamed to `name`
// when no file of that name exists (`kept` false), else left as `temp`
// (`kept` true) for the caller to put in the place of `name` once the run
// has succeeded; a folder of that name is a failure (EISDIR). Every step goes through `dir_fd`, so a folder put in the
// place of the held one meanwhile is never touched. Returns an empty
// string, or the one-line reason it failed, naming the file as `shown`
// (then nothing of it is left).
std::string write_new_file(int dir_fd, const std::string &name, const std::string &temp, const std::string &shown,
                           const uint8_t *data, size_t size, bool &kept);

// Swaps the files (or links) `a` and `b` of the folder `dir_fd`, each name
// then leading to what the other did, with renameat2's RENAME_EXCHANGE; on
// a file system without it, by three renames through the unused name
// `spare` (then for a moment `b` has no file). 0, or an errno value (then
// nothing has changed).
int exchange_files(int dir_fd, const std::string &a, const std::string &b, const std::string &spare);

// A run's hold on a folder it writes into, through a lock on the folder
// that ends with the process however it ends. A run writing PNG files holds
// its folder alone: a second run into it is refused (a video run within a
// second, a PNG run at once). Runs writing
// only a video share the folder (two videos of one name: the later
// finished wins). Whoever holds a folder alone, even for a moment, removes
// the temporaries left there by runs that were killed: only regular files
// of this user whose names are temporary names (is_temporary_name) marked
// with a process that has ended, so never a file a user gave a name of a
// similar shape.
class folder_hold {
public:
    folder_hold() = default;
    ~folder_hold();
    folder_hold(const folder_hold &) = delete;
    folder_hold &operator=(const folder_hold &) = delete;

    // Empty, or the one-line reason the folder cannot be held.
    std::string take(const std::string &dir, bool alone);
    // Whether this hold is on the folder `dir` (the same folder by another
    // name counts too).
    bool holds(const std::string &dir) const;
    // The held folder's descriptor (-1 before take): a run makes, renames
    // and removes its files through it, never by the folder's path, which
    // may lead elsewhere by then.
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// A folder a run created, known by its path and identity: it is removed
// again (when empty) only while that path still leads to that very folder.
struct made_folder {
    std::string path;
    dev_t dev;
    ino_t ino;
};
// Creates the folder `path` (mkdir, mode 0777 less the umask) and notes it
// in `made`: true, or false with errno set (then nothing is noted). The
// note is made before the folder, so that no memory is needed once the
// folder is there: a folder made is never left out of the clean-up.
bool make_folder(std::vector<made_folder> &made, const std::string &path);
// Removes them, innermost first, and forgets them.
void remove_made_folders(std::vector<made_folder> &made);
