#include "video_encoder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

extern char **environ;

namespace {

std::string rate_text(double fps) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", fps);
    return text;
}

// The last non-empty line ffmpeg wrote to its standard error.
std::string last_log_line(int fd) {
    std::string text;
    char buffer[4096];
    if (lseek(fd, 0, SEEK_SET) == 0) {
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    }
    std::replace(text.begin(), text.end(), '\r', '\n');
    const size_t end = text.find_last_not_of(" \t\n");
    if (end == std::string::npos) return {};
    const size_t newline = text.find_last_of('\n', end);
    const size_t begin = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(begin, end + 1 - begin);
}

void close_fd(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Why ffmpeg failed: the last line of its log, else how it ended.
std::string failure_message(int status, int log_fd) {
    const std::string line = last_log_line(log_fd);
    if (!line.empty()) return "ffmpeg failed: " + line;
    char text[80];
    if (WIFSIGNALED(status))
        std::snprintf(text, sizeof text, "ffmpeg failed: killed by signal %d, no message", WTERMSIG(status));
    else
        std::snprintf(text, sizeof text, "ffmpeg failed: exit status %d, no message", WEXITSTATUS(status));
    return text;
}

bool stopped(const video_encoder &v) { return v.stop && *v.stop; }

// How often the waits below look at the stop flag, at the least: a signal
// that comes just before a wait begins is seen this much later.
constexpr int stop_poll_ms = 100;

// Whether ffmpeg has ended (then `status` tells how); false while it runs.
bool ffmpeg_ended(video_encoder &v, int &status) {
    if (waitpid(v.pid, &status, WNOHANG) != v.pid) return false;
    v.pid = -1;
    return true;
}

// Ends ffmpeg's input and waits for it. Empty when it succeeded, having
// taken every frame and written something; else why not, and the encoder is
// discarded. `refused` tells that ffmpeg has already stopped reading before
// the last frame (a write failed).
std::string end_ffmpeg(video_encoder &v, bool refused) {
    int status = 0;
    // Every frame must leave the pipe before ffmpeg ends: one that ends with
    // frames still in it stopped reading early, whatever its exit status.
    bool early = refused;
    for (;;) {
        int queued = 0;
        if (ioctl(v.frames_fd, FIONREAD, &queued) != 0 || queued == 0) break;
        if (ffmpeg_ended(v, status)) {
            early = true;
            break;
        }
        if (stopped(v)) {
            video_discard(v);
            return "interrupted";
        }
        poll(nullptr, 0, 5);
    }
    close_fd(v.frames_fd);
    while (v.pid > 0 && !ffmpeg_ended(v, status)) {
        if (stopped(v)) {
            video_discard(v);
            return "interrupted";
        }
        poll(nullptr, 0, 5);
    }
    std::string message;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        message = failure_message(status, v.log_fd);
    } else if (early) {
        message = "ffmpeg failed: it ended before taking every frame";
    } else {
        struct stat st;
        if (stat(v.temp_path.c_str(), &st) == 0 && st.st_size == 0) message = "ffmpeg failed: it wrote nothing";
    }
    if (!message.empty()) video_discard(v);
    return message;
}

// The file execvp would run for `name`: the first executable regular file
// of that name in a folder of PATH. Empty when there is none.
std::string find_on_path(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    for (;;) {
        const size_t end = folders.find(':', begin);
        std::string folder = folders.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const std::string file = (folder.empty() ? "." : folder) + "/" + name;
        struct stat st;
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return file;
        if (end == std::string::npos) return {};
        begin = end + 1;
    }
}

// Starts `file` with the arguments, frames_read as its standard input, the
// log as its standard error, in a process group of its own (a Ctrl-C at the
// terminal reaches only the capture tool, which then ends ffmpeg itself, in
// order) and ended by the kernel when this process ends, however it ends
// (strictly: when the thread that forks ends, so only the main thread may
// call this). Between fork and exec the child makes only async-signal-safe
// calls: the PNG threads may be running. Returns the child's pid, or -1 with
// errno set.
pid_t spawn_ffmpeg(const std::string &file, std::vector<std::string> &args, int frames_read, int log_fd) {
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int report[2];  // the child writes errno here when exec fails
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);  // the parent ended before the line above
        setpgid(0, 0);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (dup2(frames_read, 0) < 0 || null_fd < 0 || dup2(null_fd, 1) < 0 || dup2(log_fd, 2) < 0) {
            const int err = errno;
            (void)!write(report[1], &err, sizeof err);
            _exit(127);
        }
        // The dispositions the capture tool changed, and an empty mask. An
        // ignored SIGXFSZ stays ignored, so that ffmpeg says why a file
        // stopped growing.
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(file.c_str(), argv.data(), environ);
        const int err = errno;
        (void)!write(report[1], &err, sizeof err);
        _exit(127);
    }
    const int fork_errno = errno;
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

}  // namespace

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

std::vector<std::string> ffmpeg_arguments(video_format format, int32_t width, int32_t height,
                                          double program_fps, const std::string &output,
                                          const std::string &palette) {
    std::vector<std::string> a = {"-hide_banner", "-nostdin", "-nostats", "-loglevel", "error",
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
        // Colours weighted by how much they move, as the GIF stores only
        // what changes from frame to frame.
        add({"-vf", gif_rate + ",palettegen=stats_mode=diff", "-frames:v", "1", "-c:v", "png", "-f", "image2",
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

std::string video_open(video_encoder &v, const std::string &path, video_format format, int32_t width,
                       int32_t height, double program_fps, const volatile std::sig_atomic_t *stop,
                       const std::string &palette) {
    v = video_encoder{};
    v.path = path;
    v.stop = stop;
    v.frame_bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;

    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "cannot write '" + path + "': it is a folder";
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

    // The temporary file is made here, in the output's folder (so the final
    // rename stays within one file system), which also proves the folder
    // writable before any frame is rendered.
    std::string temp = dir + (base.starts_with(".") ? "/" : "/.") + base + ".XXXXXX";
    const int temp_fd = mkstemp(temp.data());
    if (temp_fd < 0) return "cannot write '" + path + "': " + std::strerror(errno);
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(temp_fd, 0666 & ~mask);  // mkstemp makes it private; give it a normal file's mode
    close(temp_fd);
    v.temp_path = temp;

    v.log_fd = memfd_create("ffmpeg-log", MFD_CLOEXEC);
    int pipe_fds[2];
    if (v.log_fd < 0 || pipe2(pipe_fds, O_CLOEXEC) != 0) {
        const std::string why = std::strerror(errno);
        video_discard(v);
        return "cannot start ffmpeg: " + why;
    }
    v.frames_fd = pipe_fds[1];
    fcntl(v.frames_fd, F_SETPIPE_SZ, 1 << 20);  // fewer switches per frame; the default works too

    std::vector<std::string> args = ffmpeg_arguments(format, width, height, program_fps, v.temp_path, palette);
    args.insert(args.begin(), "ffmpeg");
    const std::string file = find_on_path("ffmpeg");
    if (file.empty()) {
        close(pipe_fds[0]);
        video_discard(v);
        return "ffmpeg not found: install the Debian package 'ffmpeg' (apt-get install ffmpeg)";
    }
    v.pid = spawn_ffmpeg(file, args, pipe_fds[0], v.log_fd);
    const int err = errno;
    close(pipe_fds[0]);
    if (v.pid < 0) {
        video_discard(v);
        return "cannot run " + file + ": " + std::strerror(err);
    }
    // Writes never block: the waits for room in the pipe look at the stop
    // flag (see video_write).
    fcntl(v.frames_fd, F_SETFL, fcntl(v.frames_fd, F_GETFL) | O_NONBLOCK);
    return {};
}

std::string video_write(video_encoder &v, const uint32_t *frame) {
    const char *bytes = reinterpret_cast<const char *>(frame);
    size_t left = v.frame_bytes;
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
            pollfd room{v.frames_fd, POLLOUT, 0};
            poll(&room, 1, stop_poll_ms);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // EPIPE: ffmpeg has stopped reading, so it has failed.
            std::string message = end_ffmpeg(v, true);
            video_discard(v);
            return message;
        }
    }
    return {};
}

std::string video_finish(video_encoder &v) {
    std::string message = end_ffmpeg(v, false);
    if (!message.empty()) return message;
    if (std::rename(v.temp_path.c_str(), v.path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        video_discard(v);
        return "cannot write '" + v.path + "': " + why;
    }
    v.temp_path.clear();
    close_fd(v.log_fd);
    return {};
}

void video_discard(video_encoder &v) {
    if (v.pid > 0) {
        kill(v.pid, SIGKILL);
        int status;
        while (waitpid(v.pid, &status, 0) < 0 && errno == EINTR) {
        }
        v.pid = -1;
    }
    close_fd(v.frames_fd);
    close_fd(v.log_fd);
    if (!v.temp_path.empty()) unlink(v.temp_path.c_str());
    v.temp_path.clear();
}
