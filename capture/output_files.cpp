#include "output_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::string_view temporary_suffix = ".capture";
// ".<token>-<pid>-<start>.capture"
constexpr size_t marker_length = 1 + 16 + 1 + 8 + 1 + 16 + temporary_suffix.size();

}  // namespace

std::string frame_file_name(std::string_view program, uint64_t number, uint64_t last) {
    const int digits = std::max(5, static_cast<int>(std::to_string(last).size()));
    char text[32];
    std::snprintf(text, sizeof text, "-%0*llu.png", digits, static_cast<unsigned long long>(number));
    return std::string(program) + text;
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string folder_of(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    const size_t end = path.find_last_not_of('/', slash);
    return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

std::string base_of(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// The state and start time of process `pid` from /proc/PID/stat: false when
// there is no such process (`gone` set) or /proc cannot tell. Opened by a
// name relative to /proc, which an emulator (qemu-user) passes on as it
// is: it answers /proc/self and /proc/ITS-PID with figures of its own.
bool process_stat(uint32_t pid, char &state, unsigned long long &start, bool &gone) {
    gone = false;
    const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return false;
    char name[32], text[1024];
    std::snprintf(name, sizeof name, "%u/stat", pid);
    const int fd = openat(proc, name, O_RDONLY | O_CLOEXEC);
    const int err = errno;
    close(proc);
    if (fd < 0) {
        gone = err == ENOENT;
        return false;
    }
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = 0;
    // After the name in parentheses: the state, then the start time is
    // field 22.
    const char *paren = std::strrchr(text, ')');
    return paren && std::sscanf(paren + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                                &state, &start) == 2;
}

}  // namespace

process_mark this_process() {
    static const process_mark mark = [] {
        process_mark m;
        m.pid = static_cast<uint32_t>(getpid());
        char state = 0;
        unsigned long long start = 0;
        bool gone = false;
        if (process_stat(m.pid, state, start, gone)) m.start = start;
        return m;
    }();
    return mark;
}

bool process_ended(const process_mark &mark) {
    char state = 0;
    unsigned long long start = 0;
    bool gone = false;
    if (!process_stat(mark.pid, state, start, gone)) return gone;
    return start != mark.start || state == 'Z';
}

std::string temporary_path(const std::string &path, uint64_t token) {
    return temporary_path(path, token, this_process());
}

std::string temporary_path(const std::string &path, uint64_t token, const process_mark &mark) {
    const size_t slash = path.find_last_of('/');
    const std::string head = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t room = NAME_MAX - 1 - marker_length;
    if (base.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xc0) == 0x80) --cut;
        base.resize(cut);
    }
    char marker[64];
    std::snprintf(marker, sizeof marker, ".%016llx-%08x-%016llx", static_cast<unsigned long long>(token), mark.pid,
                  static_cast<unsigned long long>(mark.start));
    return head + "." + base + marker + std::string(temporary_suffix);
}

bool is_temporary_name(std::string_view name, process_mark *mark) {
    if (name.size() < 2 + marker_length || name[0] != '.' || !name.ends_with(temporary_suffix)) return false;
    const std::string_view marker = name.substr(name.size() - marker_length, marker_length - temporary_suffix.size());
    // ".<16 hex>-<8 hex>-<16 hex>"
    const auto hex = [](std::string_view digits) {
        return std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    };
    if (marker[0] != '.' || marker[17] != '-' || marker[26] != '-' || !hex(marker.substr(1, 16)) ||
        !hex(marker.substr(18, 8)) || !hex(marker.substr(27, 16)))
        return false;
    if (mark) {
        mark->pid = static_cast<uint32_t>(std::strtoul(std::string(marker.substr(18, 8)).c_str(), nullptr, 16));
        mark->start = std::strtoull(std::string(marker.substr(27, 16)).c_str(), nullptr, 16);
    }
    return true;
}

uint64_t random_token() {
    uint64_t token = 0;
    while (getrandom(&token, sizeof token, 0) != sizeof token) {
    }
    return token;
}

namespace {
// Creates the file `temp` exclusively (never through a planted link) with
// the mode of a new file. Returns its descriptor or -1 with errno set.
int create_temporary(const std::string &temp) {
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd;
}
}  // namespace

int create_temporary_beside(const std::string &path, std::string &temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = temporary_path(path, random_token());
        const int fd = create_temporary(temp);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

std::string write_new_file(int dir_fd, const std::string &name, const std::string &temp, const std::string &shown,
                           const uint8_t *data, size_t size, bool &kept) {
    kept = false;
    const std::string failed = "cannot write " + shown + ": ";
    const int fd = openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return failed + std::strerror(errno);
    int err = 0;
    while (size > 0 && err == 0) {
        const ssize_t n = write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            err = n == 0 ? EIO : errno;
        }
    }
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && renameat2(dir_fd, temp.c_str(), dir_fd, name.c_str(), RENAME_NOREPLACE) != 0) {
        err = errno;
        // A file system without the flag: the folder is held (folder_hold),
        // so a look first does as well.
        struct stat st;
        if (err == EINVAL || err == ENOSYS)
            err = fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0      ? EEXIST
                  : renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) == 0 ? 0
                                                                                   : errno;
        if (err == EEXIST) {
            // A folder in the file's place is never replaced: the run fails
            // now rather than after rendering every frame.
            err = fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) ? EISDIR : 0;
            kept = err == 0;
            if (kept) return {};
        }
    }
    if (err != 0) {
        unlinkat(dir_fd, temp.c_str(), 0);
        return failed + std::strerror(err);
    }
    return {};
}

int exchange_files(int dir_fd, const std::string &a, const std::string &b, const std::string &spare) {
    if (renameat2(dir_fd, a.c_str(), dir_fd, b.c_str(), RENAME_EXCHANGE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (renameat2(dir_fd, b.c_str(), dir_fd, spare.c_str(), RENAME_NOREPLACE) != 0) return errno;
    if (renameat(dir_fd, a.c_str(), dir_fd, b.c_str()) != 0) {
        const int err = errno;
        renameat(dir_fd, spare.c_str(), dir_fd, b.c_str());
        return err;
    }
    if (renameat(dir_fd, spare.c_str(), dir_fd, a.c_str()) != 0) {
        const int err = errno;
        renameat(dir_fd, b.c_str(), dir_fd, a.c_str());
        renameat(dir_fd, spare.c_str(), dir_fd, b.c_str());
        return err;
    }
    return 0;
}

folder_hold::~folder_hold() {
    if (fd_ >= 0) close(fd_);
}

std::string folder_hold::take(const std::string &dir, bool alone) {
    fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return "cannot open folder '" + dir + "': " + std::strerror(errno);
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        // No other run writes here: every temporary of ours is stale.
        if (DIR *listing = fdopendir(dup(fd_))) {
            while (const dirent *e = readdir(listing)) {
                struct stat st;
                process_mark maker;
                if (is_temporary_name(e->d_name, &maker) && process_ended(maker) &&
                    fstatat(fd_, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                    st.st_uid == geteuid())
                    unlinkat(fd_, e->d_name, 0);
            }
            closedir(listing);
        }
        if (alone) return {};
    } else if (errno != EWOULDBLOCK) {
        return {};  // a file system without locks: the run goes ahead unguarded
    }
    // A run that shares the folder: another video run may hold it alone for
    // the moment it takes to remove stale temporaries (and going from the
    // exclusive to the shared lock is not atomic), so the shared lock is
    // tried for up to a second before the run is refused; a PNG run holds
    // the folder alone for its whole length.
    for (int tries = 0; !alone && tries < 100; ++tries) {
        if (flock(fd_, LOCK_SH | LOCK_NB) == 0) return {};
        usleep(10000);
    }
    return "another capture run is writing into folder '" + dir + "'; wait for it or choose another folder";
}

bool folder_hold::holds(const std::string &dir) const {
    struct stat mine, other;
    return fd_ >= 0 && fstat(fd_, &mine) == 0 && stat(dir.c_str(), &other) == 0 && mine.st_dev == other.st_dev &&
           mine.st_ino == other.st_ino;
}

bool make_folder(std::vector<made_folder> &made, const std::string &path) {
    made.push_back({path, 0, 0});  // no folder has inode 0: matches nothing until filled in
    if (mkdir(path.c_str(), 0777) != 0) {
        const int err = errno;
        made.pop_back();
        errno = err;
        return false;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        made.back().dev = st.st_dev;
        made.back().ino = st.st_ino;
    }
    return true;
}

void remove_made_folders(std::vector<made_folder> &made) {
    for (auto dir = made.rbegin(); dir != made.rend(); ++dir) {
        struct stat st;
        if (lstat(dir->path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == dir->dev &&
            st.st_ino == dir->ino)
            rmdir(dir->path.c_str());
    }
    made.clear();
}
