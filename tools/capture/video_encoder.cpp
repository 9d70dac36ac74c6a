#include "video_encoder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// Ends ffmpeg's input, waits for it and tells how it ended; the encoder is
// discarded unless ffmpeg succeeded. Empty when it did.
std::string end_ffmpeg(video_encoder &v) {
    close_fd(v.frames_fd);
    int status = 0;
    for (;;) {
        if (waitpid(v.pid, &status, 0) == v.pid) break;
        const int err = errno;
        if (err != EINTR || (v.stop && *v.stop)) {
            video_discard(v);
            return err == EINTR ? "interrupted" : std::string("cannot wait for ffmpeg: ") + std::strerror(err);
        }
    }
    v.pid = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    std::string message = failure_message(status, v.log_fd);
    video_discard(v);
    return message;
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
        add({"-i", "file:" + palette, "-lavfi", "[0:v]" + gif_rate + "[v];[v][1:v]paletteuse=dither=none:diff_mode=rectangle",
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

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, v.log_fd, 2);
    // Its own process group: a Ctrl-C at the terminal reaches only the
    // capture tool, which then ends ffmpeg itself, in order.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> args = ffmpeg_arguments(format, width, height, program_fps, v.temp_path, palette);
    args.insert(args.begin(), "ffmpeg");
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int err = posix_spawnp(&v.pid, "ffmpeg", &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(pipe_fds[0]);
    if (err != 0) {
        v.pid = -1;
        video_discard(v);
        if (err == ENOENT) return "ffmpeg not found: install the Debian package 'ffmpeg' (apt-get install ffmpeg)";
        return std::string("cannot run ffmpeg: ") + std::strerror(err);
    }
    return {};
}

std::string video_write(video_encoder &v, const uint32_t *frame) {
    const char *bytes = reinterpret_cast<const char *>(frame);
    size_t left = v.frame_bytes;
    while (left > 0) {
        const ssize_t n = write(v.frames_fd, bytes, left);
        if (n > 0) {
            bytes += n;
            left -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            if (v.stop && *v.stop) {
                video_discard(v);
                return "interrupted";
            }
        } else {
            // EPIPE: ffmpeg has stopped reading, so it has failed.
            std::string message = end_ffmpeg(v);
            if (message.empty()) message = "ffmpeg failed: it stopped reading frames";
            video_discard(v);
            return message;
        }
    }
    return {};
}

std::string video_finish(video_encoder &v) {
    std::string message = end_ffmpeg(v);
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
