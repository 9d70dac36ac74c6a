#include "video_encoder.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
// Debian 12's arm64 cross C library (2.36-8cross1) declares pidfd_open
// without C linkage; the native headers already give it.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output_files.h"

namespace {

std::string rate_text(double fps) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", fps);
    return text;
}

// All a file in memory holds.
std::string whole_file(int fd) {
    std::string text;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

// A pipe for ffmpeg's -progress report: its read end, the write end in
// `write_end`. A pipe, not a file in memory, because a file size limit
// would hold that too. Its read end never blocks: a process that escaped
// ffmpeg's group (a wrapper's daemon, say) may keep the write end open long
// after ffmpeg has ended, so the pipe is read for what is in it, never to
// its end.
int progress_pipe(int &write_end) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    write_end = fds[1];
    return fds[0];
}

// Moves what ffmpeg's progress report holds now into v.progress, so that
// the pipe never fills however long the run.
void read_progress(video_encoder &v) {
    if (v.progress_fd < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(v.progress_fd, buffer, sizeof buffer);
        if (n > 0) {
            v.progress.append(buffer, static_cast<size_t>(n));
        } else if (!(n < 0 && errno == EINTR)) {
            if (n == 0) v.progress_ended = true;
            return;
        }
    }
}

void replace_all(std::string &text, const std::string &from, const std::string &to) {
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The last non-empty line ffmpeg wrote to its standard error, naming the
// user's file where it names one of ours.
std::string last_log_line(const video_encoder &v, int fd) {
    std::string text = whole_file(fd);
    std::replace(text.begin(), text.end(), '\r', '\n');
    for (const std::string &internal : {v.temp_path, v.palette}) {
        if (internal.empty()) continue;  // only a GIF has a palette
        replace_all(text, "file:" + internal, v.shown);
        replace_all(text, internal, v.shown);
    }
    const size_t end = text.find_last_not_of(" \t\n");
    if (end == std::string::npos) return {};
    const size_t newline = text.find_last_of('\n', end);
    const size_t begin = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(begin, end + 1 - begin);
}

// The frames ffmpeg's -progress report counts at its end; -1 when it did
// not end. Called once ffmpeg has ended, when all it wrote is in the pipe.
long long progress_frames(video_encoder &v) {
    read_progress(v);
    const std::string &text = v.progress;
    const size_t end = text.rfind("\nprogress=end");
    if (end == std::string::npos) return -1;
    const size_t frame = text.rfind("frame=", end);
    if (frame == std::string::npos || (frame > 0 && text[frame - 1] != '\n')) return -1;
    return std::atoll(text.c_str() + frame + 6);
}

void close_fd(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The threads ffmpeg may start on this machine, at the most that is likely
// (its encoders and filters start about one or two per processor).
int threads_ffmpeg_wants() {
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    return 2 * static_cast<int>(std::max(processors, 1L)) + 8;
}

// When a limit on this user's processes (ulimit -u, which counts threads)
// leaves too few for ffmpeg's threads, the words that say so, to follow a
// failure of ffmpeg (whose own words then blame its parameters); else
// empty. Root is not held by the limit.
std::string process_limit_note() {
    rlimit limit{};
    if (geteuid() == 0 || getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
    // The threads of every process of this real user.
    unsigned long long in_use = 0;
    const uid_t user = getuid();
    if (DIR *proc = opendir("/proc")) {
        while (const dirent *e = readdir(proc)) {
            if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
            char name[300];
            std::snprintf(name, sizeof name, "/proc/%s/status", e->d_name);
            FILE *status = std::fopen(name, "re");
            if (!status) continue;
            char line[256];
            unsigned long uid = ~0ul, threads = 0;
            while (std::fgets(line, sizeof line, status)) {
                std::sscanf(line, "Uid: %lu", &uid);
                std::sscanf(line, "Threads: %lu", &threads);
            }
            std::fclose(status);
            if (uid == user) in_use += threads;
        }
        closedir(proc);
    }
    if (in_use + static_cast<unsigned long long>(threads_ffmpeg_wants()) <= limit.rlim_cur) return {};
    return " (the limit of " + std::to_string(limit.rlim_cur) + " processes for this user, ulimit -u, with " +
           std::to_string(in_use) + " in use, is too low for ffmpeg's threads)";
}

// Why ffmpeg failed: the last line of its log, else how it ended, and the
// process limit where it stopped ffmpeg. A line that does not name the
// user's file (as some ffmpeg versions word a failed close) gets the name
// in front.
std::string failure_message(const video_encoder &v) {
    const std::string line = last_log_line(v, v.log_fd);
    if (!line.empty() && line.find(v.shown) == std::string::npos)
        return "cannot write '" + v.shown + "': ffmpeg failed: " + line + process_limit_note();
    if (!line.empty()) return "ffmpeg failed: " + line + process_limit_note();
    char text[80];
    if (WIFSIGNALED(v.status))
        std::snprintf(text, sizeof text, "ffmpeg failed: killed by signal %d, no message", WTERMSIG(v.status));
    else
        std::snprintf(text, sizeof text, "ffmpeg failed: exit status %d, no message", WEXITSTATUS(v.status));
    return text + process_limit_note();
}

bool stopped(const video_encoder &v) { return v.stop && *v.stop; }

// How often the waits below look at the stop flag, at the least: a signal
// that comes just before a wait begins is seen this much later.
constexpr int stop_poll_ms = 100;

// Ends whatever is left of ffmpeg's process group (a wrapper script's
// children, say). Called while ffmpeg itself is unreaped, so its pid, the
// group's id, cannot have been taken by another process.
void end_group(const video_encoder &v) {
    if (v.pid > 0) kill(-v.pid, SIGKILL);
}

// Ends the processes that escaped ffmpeg's group and were left when it
// ended: as their subreaper, the tool now is their parent. ffmpeg is the
// only child the tool starts, and one runs at a time, so once it is reaped
// every child left in another process group than the tool's is one of
// these (a child a caller started itself, in the caller's group, is left
// alone). Their own children come to the tool in turn as they are ended.
void end_orphans() {
    const pid_t self = getpid(), own_group = getpgrp();
    for (int round = 0; round < 50; ++round) {
        std::vector<pid_t> orphans;
        if (DIR *proc = opendir("/proc")) {
            while (const dirent *e = readdir(proc)) {
                if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
                char name[300], text[512];
                std::snprintf(name, sizeof name, "/proc/%s/stat", e->d_name);
                const int fd = open(name, O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
                const ssize_t n = read(fd, text, sizeof text - 1);
                close(fd);
                if (n <= 0) continue;
                text[n] = 0;
                const char *paren = std::strrchr(text, ')');
                int ppid = 0, group = 0;
                if (paren && std::sscanf(paren + 1, " %*c %d %d", &ppid, &group) == 2 && ppid == self &&
                    group != own_group)
                    orphans.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
            }
            closedir(proc);
        }
        if (orphans.empty()) return;
        for (const pid_t pid : orphans) kill(pid, SIGKILL);
        for (const pid_t pid : orphans) {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

// Whether ffmpeg has ended (then v.status tells how, and its group has been
// ended too); false while it runs.
bool ffmpeg_ended(video_encoder &v) {
    if (v.pid <= 0) return true;
    siginfo_t info{};
    const int r = waitid(P_PID, static_cast<id_t>(v.pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0 && info.si_pid == 0) return false;
    if (r < 0 && errno == EINTR) return false;
    end_group(v);
    while (waitpid(v.pid, &v.status, 0) < 0 && errno == EINTR) {
    }
    v.pid = -1;
    close_fd(v.pidfd);
    end_orphans();
    return true;
}

// What ffmpeg has done so far, as one number that grows while it works: the
// bytes it has read and written (/proc/PID/io), the frames it has taken from
// the pipe, the size of the file it writes and of its progress report.
// Without /proc, only the last three.
unsigned long long ffmpeg_activity(const video_encoder &v) {
    unsigned long long sum = 0;
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/io", static_cast<int>(v.pid));
    if (FILE *io = std::fopen(name, "re")) {
        char line[128];
        unsigned long long n = 0;
        while (std::fgets(line, sizeof line, io))
            if (std::sscanf(line, "rchar: %llu", &n) == 1 || std::sscanf(line, "wchar: %llu", &n) == 1) sum += n;
        std::fclose(io);
    }
    int queued = 0;
    if (v.frames_read_fd >= 0 && ioctl(v.frames_read_fd, FIONREAD, &queued) == 0)
        sum += (1ull << 40) - static_cast<unsigned long long>(queued);  // less queued: more taken
    if (v.progress_fd >= 0 && ioctl(v.progress_fd, FIONREAD, &queued) == 0) sum += static_cast<unsigned>(queued);
    sum += v.progress.size();
    struct stat st;
    if (!v.temp_path.empty() && stat(v.temp_path.c_str(), &st) == 0) sum += static_cast<unsigned long long>(st.st_size);
    return sum + v.frames;
}

// Waits for ffmpeg to end: false when stopped first, or (`stalled` set) when
// it does nothing for v.stall_limit. The wait blocks on the
// process's pidfd, which wakes it as ffmpeg ends; the timeout is for a stop
// signal that came just before the wait began, and to look at the stall.
bool wait_for_ffmpeg(video_encoder &v, bool &stalled) {
    stall_watch watch(v.stall_limit, v.clock);
    stalled = false;
    while (!ffmpeg_ended(v)) {
        if (stopped(v)) return false;
        if (watch.stalled(ffmpeg_activity(v))) {
            stalled = true;
            return false;
        }
        pollfd wait[2] = {{v.progress_ended ? -1 : v.progress_fd, POLLIN, 0}, {v.pidfd, POLLIN, 0}};
        poll(wait, 2, stop_poll_ms);
        read_progress(v);
    }
    return true;
}

// Starts ffmpeg (found as execvp finds it) with the arguments and the given
// standard input, output and error, in a process group of its own (a Ctrl-C
// at the terminal reaches only the capture tool, which then ends ffmpeg
// itself, in order), with default signal dispositions but an ignored
// SIGXFSZ (so ffmpeg says why a file stopped growing) and an empty mask.
// Returns the child's pid, or -1 with errno set.
//
// posix_spawnp does all of that but one: it cannot make the kernel end the
// child when this process ends (PR_SET_PDEATHSIG), and only that ends an
// ffmpeg that has stopped reading once the tool is killed (SIGKILL). So the
// child is forked by hand. Strictly, the death signal comes when the thread
// that forks ends, so only the main thread may call this. Between fork and
// exec the child makes only calls that are async-signal-safe (glibc's
// execvp allocates nothing): the PNG threads may be running.
pid_t spawn_ffmpeg(std::vector<std::string> args, int in_fd, int out_fd, int err_fd) {
    args.insert(args.begin(), "ffmpeg");
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int report[2];  // the child writes errno here when exec fails
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    prctl(PR_SET_CHILD_SUBREAPER, 1);  // see end_orphans
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);  // the parent ended before the line above
        setpgid(0, 0);
        if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) {
            const int err = errno;
            (void)!write(report[1], &err, sizeof err);
            _exit(127);
        }
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execvp(argv[0], argv.data());
        const int err = errno;
        (void)!write(report[1], &err, sizeof err);
        _exit(127);
    }
    const int fork_errno = errno;
    // The child's group is made here too, so that it exists before any
    // kill of the group, whichever of the two runs first.
    if (pid > 0) setpgid(pid, pid);
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        errno = fork_errno;
        return -1;
    }
    int err = 0;
    ssize_t n;
    while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n == sizeof err) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        errno = err;
        return -1;
    }
    return pid;
}

std::string spawn_error(int err) {
    if (err == ENOENT) return "ffmpeg not found: install the Debian package 'ffmpeg' (apt-get install ffmpeg)";
    return std::string("cannot run ffmpeg: ") + std::strerror(err) + (err == EAGAIN ? process_limit_note() : "");
}

// The frames in the file ffmpeg wrote, counted by reading its container
// back (with ffmpeg, copying every packet to nowhere). Empty when they are
// `expected`; else why not.
std::string check_written(video_encoder &v, long long expected) {
    const std::string failed = "cannot write '" + v.shown + "': ";
    if (v.format == video_format::gif) {
        // A GIF ends with its trailer byte, which a reader may not miss.
        const int fd = open(v.temp_path.c_str(), O_RDONLY | O_CLOEXEC);
        char last = 0;
        const bool ends = fd >= 0 && lseek(fd, -1, SEEK_END) >= 0 && read(fd, &last, 1) == 1 && last == 0x3b;
        if (fd >= 0) close(fd);
        if (!ends) return failed + "the GIF ffmpeg wrote has no end";
    }
    video_encoder reader;
    reader.stop = v.stop;
    reader.stall_limit = v.stall_limit;
    reader.clock = v.clock;
    int progress_write = -1;
    reader.log_fd = memfd_create("ffmpeg-log", MFD_CLOEXEC);
    reader.progress_fd = progress_pipe(progress_write);
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (reader.log_fd >= 0 && reader.progress_fd >= 0 && null_fd >= 0)
        reader.pid = spawn_ffmpeg({"-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-i",
                                   "file:" + v.temp_path, "-map", "0:v:0", "-c", "copy", "-f", "null", "-progress",
                                   "pipe:1", "-stats_period", "100000", "-"},
                                  null_fd, progress_write, reader.log_fd);
    const int err = errno;
    if (null_fd >= 0) close(null_fd);
    close_fd(progress_write);
    std::string message;
    if (reader.pid < 0) {
        message = spawn_error(err);
    } else {
        reader.pidfd = pidfd_open(reader.pid, 0);
        bool stalled = false;
        if (!wait_for_ffmpeg(reader, stalled)) {
            video_discard(reader);
            message = stalled ? failed + "reading it back: " + stall_message(v.stall_limit) : "interrupted";
        } else {
            const std::string line = last_log_line(v, reader.log_fd);
            const long long frames = progress_frames(reader);
            if (!line.empty() || !WIFEXITED(reader.status) || WEXITSTATUS(reader.status) != 0)
                message = failed + "it does not read back" + (line.empty() ? "" : ": " + line);
            else if (frames != expected)
                message = failed + "ffmpeg wrote " + std::to_string(expected) + " frames, the file holds " +
                          std::to_string(std::max(frames, 0LL));
        }
    }
    close_fd(reader.log_fd);
    close_fd(reader.progress_fd);
    close_fd(reader.pidfd);
    return message;
}

// Ends ffmpeg's input, waits for it and checks what it wrote. Empty when it
// succeeded, having taken every frame and written them all; else why not,
// and the encoder is discarded. `refused` tells that ffmpeg has already
// stopped reading before the last frame.
std::string end_ffmpeg(video_encoder &v, bool refused) {
    close_fd(v.frames_fd);
    bool stalled = false;
    if (!wait_for_ffmpeg(v, stalled)) {
        video_discard(v);
        return stalled ? stall_message(v.stall_limit) : "interrupted";
    }
    // Every frame must have left the pipe: an ffmpeg that ends with frames
    // still in it stopped reading early, whatever its exit status.
    int queued = 0;
    const bool early = refused || ioctl(v.frames_read_fd, FIONREAD, &queued) != 0 || queued > 0;
    close_fd(v.frames_read_fd);
    std::string message;
    struct stat st;
    const long long frames = progress_frames(v);
    if (!WIFEXITED(v.status) || WEXITSTATUS(v.status) != 0) {
        message = failure_message(v);
    } else if (early) {
        message = "ffmpeg failed: it ended before taking every frame";
    } else if (!last_log_line(v, v.log_fd).empty()) {
        message = failure_message(v);  // an error it did not exit for, such as a failed write of the file's end
    } else if (stat(v.temp_path.c_str(), &st) == 0 && st.st_size == 0) {
        message = "ffmpeg failed: it wrote nothing";
    } else if (frames < 0) {
        message = "ffmpeg failed: it did not report the end of its work";
    } else if (v.format != video_format::gif && v.format != video_format::gif_palette &&
               static_cast<uint64_t>(frames) != v.frames) {
        message = "ffmpeg failed: it wrote " + std::to_string(frames) + " of " + std::to_string(v.frames) + " frames";
    } else {
        message = check_written(v, frames);
    }
    if (!message.empty()) video_discard(v);
    return message;
}

}  // namespace

std::string stall_message(std::chrono::milliseconds limit) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(limit.count()) / 1000);
    return std::string("ffmpeg failed: it neither took frames nor ended for ") + seconds + " s; gave up";
}

video_format video_format_of(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return video_format::none;
    std::string ext(base.substr(dot + 1));
    for (char &c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == "mp4") return video_format::mp4;
    if (ext == "webm") return video_format::webm;
    if (ext == "gif") return video_format::gif;
    return video_format::none;
}

double video_rate(video_format format, double program_fps) {
    const bool gif = format == video_format::gif || format == video_format::gif_palette;
    return gif ? std::min(program_fps, 50.0) : program_fps;
}

namespace {
// ffmpeg's arguments (after the program name) for a frame size and the
// program's rate, writing `output` in the given format; a GIF reads its
// palette from `palette`, made by a gif_palette pass over the same frames.
std::vector<std::string> ffmpeg_arguments(video_format format, int32_t width, int32_t height,
                                          double program_fps, const std::string &output,
                                          const std::string &palette) {
    // The -progress report on standard output ends with the count of frames
    // written, which the file must then hold; only its end is wanted, so
    // its period is long (it is a file, which a file size limit also holds).
    std::vector<std::string> a = {"-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-progress", "pipe:1",
                                  "-stats_period", "100000",
                                  "-f", "rawvideo", "-pix_fmt", "bgr0",
                                  "-s", std::to_string(width) + "x" + std::to_string(height),
                                  "-r", rate_text(program_fps), "-i", "-"};
    const std::string gif_rate = "fps=" + rate_text(video_rate(format, program_fps));
    const auto add = [&a](std::initializer_list<std::string> more) { a.insert(a.end(), more.begin(), more.end()); };
    switch (format) {
    case video_format::mp4:
        // H.264 in RGB with quantiser 0: lossless, every pixel exact, nothing
        // subsampled. The fastest preset keeps recording well above real
        // time; slower ones make files a fifth to half smaller at a third of
        // the speed.
        add({"-an", "-c:v", "libx264rgb", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "bgr0",
             "-movflags", "+faststart", "-f", "mp4"});
        break;
    case video_format::share:
        // H.264 High profile in 4:2:0 at level 4.2 (full HD at up to 64
        // frames/s, at most 62.5 Mbit/s: the rate is held below that), BT.709
        // limited range, the index at the front (+faststart) so that it plays
        // while it loads. Each frame pixel covers whole 2 x 2 blocks of the
        // picture, so taking each block's chroma from one of its pixels
        // (neighbour) loses no colour. A low constant quality without
        // adaptive quantisation or psychovisual tuning (which trade the
        // exactness of flat areas and edges for texture) keeps the pixels'
        // colours and edges.
        add({"-an", "-vf", "scale=flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv420p", "-c:v",
             "libx264", "-preset", "medium", "-crf", "10", "-x264-params", "aq-mode=0:psy=0", "-maxrate", "50M",
             "-bufsize", "50M", "-profile:v", "high", "-level:v", "4.2", "-colorspace", "bt709", "-color_primaries",
             "bt709", "-color_trc", "bt709", "-color_range", "tv", "-movflags", "+faststart", "-f", "mp4"});
        break;
    case video_format::webm:
        // VP9 in 4:4:4 (profile 1): no chroma subsampling, so a single
        // coloured pixel keeps its colour; constant quality 12 is
        // near-lossless. (VP9's lossless mode is no choice: in real-time
        // mode this libvpx corrupts its heap on busy frames such as the
        // plasma, and its good mode runs at a quarter of real time.)
        add({"-an", "-c:v", "libvpx-vp9", "-pix_fmt", "yuv444p", "-colorspace", "smpte170m", "-crf", "12",
             "-b:v", "0", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1", "-threads", "8", "-f", "webm"});
        break;
    case video_format::gif_palette:
        // Every pixel of every frame counts, and all 256 entries hold
        // colours (none kept for transparency), so a clip of at most 256
        // colours gets each of them (counting only what changes from frame
        // to frame can leave one out).
        add({"-vf", gif_rate + ",palettegen=stats_mode=full:reserve_transparent=0", "-frames:v", "1", "-c:v", "png", "-f", "image2",
             "-update", "1"});
        break;
    case video_format::gif:
        // The clip's palette without dithering: a clip of at most 256
        // colours (GIF's limit) stays exact; only changed rectangles are
        // stored.
        // The palette is one file, whatever its name holds: without
        // -pattern_type none a "%d" in it reads as an image sequence.
        add({"-f", "image2", "-pattern_type", "none", "-i", "file:" + palette, "-lavfi", "[0:v]" + gif_rate + "[v];[v][1:v]paletteuse=dither=none:diff_mode=rectangle",
             "-f", "gif"});
        break;
    case video_format::none:
        break;
    }
    // "file:" keeps ffmpeg from reading a protocol or an option in a name.
    a.push_back("-y");
    a.push_back("file:" + output);
    return a;
}
}  // namespace

std::string video_open(video_encoder &v, const std::string &path, video_format format, int32_t width,
                       int32_t height, double program_fps, const volatile std::sig_atomic_t *stop,
                       const std::string &palette, const std::string &shown) {
    v = video_encoder{};
    v.path = path;
    v.shown = shown.empty() ? path : shown;
    v.palette = palette;
    v.format = format;
    v.stop = stop;
    v.frame_bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;

    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "cannot write '" + v.shown + "': it is a folder";
    // The temporary file is made here, in the output's folder (so the final
    // rename stays within one file system), which also proves the folder
    // writable before any frame is rendered.
    std::string temp;
    const int temp_fd = create_temporary_beside(path, temp);
    if (temp_fd < 0) return "cannot write '" + v.shown + "': " + std::strerror(errno);
    close(temp_fd);
    v.temp_path = std::move(temp);  // a copy would need memory, with the file there

    v.log_fd = memfd_create("ffmpeg-log", MFD_CLOEXEC);
    int progress_write = -1;
    v.progress_fd = progress_pipe(progress_write);
    int pipe_fds[2];
    if (v.log_fd < 0 || v.progress_fd < 0 || pipe2(pipe_fds, O_CLOEXEC) != 0) {
        const std::string why = std::strerror(errno);
        close_fd(progress_write);
        video_discard(v);
        return "cannot start ffmpeg: " + why;
    }
    v.frames_read_fd = pipe_fds[0];
    v.frames_fd = pipe_fds[1];
    fcntl(v.frames_fd, F_SETPIPE_SZ, 1 << 20);  // fewer switches per frame; the default works too

    v.pid = spawn_ffmpeg(ffmpeg_arguments(format, width, height, program_fps, v.temp_path, palette),
                         v.frames_read_fd, progress_write, v.log_fd);
    close_fd(progress_write);
    if (v.pid < 0) {
        const int err = errno;
        video_discard(v);
        return spawn_error(err);
    }
    v.pidfd = pidfd_open(v.pid, 0);
    // Writes never block: the waits for room in the pipe look at the stop
    // flag and at ffmpeg's end (see video_write).
    fcntl(v.frames_fd, F_SETFL, fcntl(v.frames_fd, F_GETFL) | O_NONBLOCK);
    return {};
}

std::string video_write(video_encoder &v, const uint32_t *frame) {
    const char *bytes = reinterpret_cast<const char *>(frame);
    size_t left = v.frame_bytes;
    stall_watch watch(v.stall_limit, v.clock);
    while (left > 0) {
        // Looked at before every write, not only after an EINTR: a signal
        // that interrupts a write after part of the frame went through
        // makes it return a short count instead.
        if (stopped(v)) {
            video_discard(v);
            return "interrupted";
        }
        const ssize_t n = write(v.frames_fd, bytes, left);
        if (n > 0) {
            bytes += n;
            left -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // Room in the pipe, or ffmpeg's end: then it has stopped
            // reading, so it has failed.
            pollfd wait[3] = {{v.frames_fd, POLLOUT, 0}, {v.pidfd, POLLIN, 0}, {v.progress_ended ? -1 : v.progress_fd, POLLIN, 0}};
            poll(wait, 3, stop_poll_ms);
            read_progress(v);
            if (ffmpeg_ended(v)) return end_ffmpeg(v, true);
            if (watch.stalled(ffmpeg_activity(v))) {
                video_discard(v);
                return stall_message(v.stall_limit);
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return end_ffmpeg(v, true);
        }
    }
    ++v.frames;
    return {};
}

std::string video_finish(video_encoder &v) { return end_ffmpeg(v, false); }

std::string video_commit(video_encoder &v) {
    if (std::rename(v.temp_path.c_str(), v.path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        video_discard(v);
        return "cannot write '" + v.shown + "': " + why;
    }
    v.temp_path.clear();
    video_discard(v);
    return {};
}

void video_discard(video_encoder &v) {
    if (v.pid > 0) {
        end_group(v);
        kill(v.pid, SIGKILL);
        int status;
        while (waitpid(v.pid, &status, 0) < 0 && errno == EINTR) {
        }
        v.pid = -1;
        end_orphans();
    }
    close_fd(v.pidfd);
    close_fd(v.frames_fd);
    close_fd(v.frames_read_fd);
    close_fd(v.log_fd);
    close_fd(v.progress_fd);
    if (!v.temp_path.empty()) unlink(v.temp_path.c_str());
    v.temp_path.clear();
}
