#pragma once
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Video output of the capture tool: raw bgr0 frames (the 0x00RRGGBB frame as
// it lies in memory) piped to an ffmpeg child process. ffmpeg gets an
// argument vector, never a shell command line, and writes a temporary file in
// the output's folder (see temporary_path) that is renamed to the output
// only once ffmpeg has finished without error and the file reads back with
// every frame ffmpeg says it wrote; every failure removes it. ffmpeg's
// exit status alone proves nothing: it exits 0 after a failed write of a
// GIF's or a WebM's end.

// ffmpeg runs in a process group of its own, which is ended with it on
// every path (a wrapper's children go too), and so are the processes that
// left that group (setsid): the tool is their subreaper, so they become its
// children once ffmpeg has ended, and it ends them then. No wait of the tool
// depends on them: nothing is read from a pipe to its end. An ffmpeg that does nothing
// (reads no frame, writes nothing, does not end) for this long, while
// frames wait or after the last one, is given up: the run fails.
constexpr int ffmpeg_stall_seconds = 30;

// Watches a number that grows while ffmpeg works (see ffmpeg_activity in
// video_encoder.cpp) on a clock: stalled once it has not changed for
// `limit`. The clock is a parameter, so that the rule can be tested on
// a clock of the test's own.
using stall_clock = std::chrono::steady_clock::time_point (*)();
class stall_watch {
public:
    stall_watch(std::chrono::milliseconds limit, stall_clock clock) : limit_(limit), clock_(clock), since_(clock()) {}
    bool stalled(unsigned long long activity) {
        const auto now = clock_();
        if (activity != last_) {
            last_ = activity;
            since_ = now;
        }
        return now - since_ >= limit_;
    }

private:
    std::chrono::milliseconds limit_;
    stall_clock clock_;
    unsigned long long last_ = 0;
    std::chrono::steady_clock::time_point since_;
};

// The line a stalled ffmpeg gives, naming the limit in seconds.
std::string stall_message(std::chrono::milliseconds limit);

// gif_palette is the first of a GIF's two passes: the clip's palette, as a
// PNG, made from every frame the GIF will show. share is the .mp4 of
// --share: H.264 in 4:2:0, which every player takes.
enum class video_format { none, mp4, webm, gif, gif_palette, share };

// By the file name's extension, in any letter case; none for any other.
video_format video_format_of(std::string_view path);

// The rate the video plays at: the program's own, except that a GIF counts
// time in 1/100 s and players slow down frames shorter than 2/100 s, so a
// GIF keeps real time at 50 frames per second by dropping the frames between.
double video_rate(video_format format, double program_fps);

struct video_encoder {
    std::string path;       // the output, written at the end
    std::string shown;      // the name errors give the output by (the user's file)
    std::string temp_path;  // what ffmpeg writes meanwhile
    std::string palette;    // a GIF's palette file, named as `shown` in errors
    video_format format = video_format::none;
    pid_t pid = -1;
    int pidfd = -1;         // readable once ffmpeg has ended (-1 where the kernel has none)
    int status = 0;         // how ffmpeg ended, once pid is -1
    int frames_fd = -1;     // ffmpeg's standard input
    int frames_read_fd = -1;  // its other end, kept to see what ffmpeg left unread
    int log_fd = -1;        // ffmpeg's standard error, a file in memory
    int progress_fd = -1;   // ffmpeg's standard output: its -progress report (non-blocking)
    std::string progress;   // what was read of it so far
    bool progress_ended = false;  // every writer of the report has closed it
    size_t frame_bytes = 0;
    uint64_t frames = 0;    // frames written to ffmpeg
    // Set by a signal handler to stop the run: a write or wait interrupted by
    // the signal then gives up instead of retrying.
    const volatile std::sig_atomic_t *stop = nullptr;
    // How long ffmpeg may do nothing, on what clock (see stall_watch); set
    // after video_open to change them.
    std::chrono::milliseconds stall_limit{ffmpeg_stall_seconds * 1000};
    stall_clock clock = std::chrono::steady_clock::now;
};

// Each returns an empty string, or the one-line reason it failed (then the
// encoder is discarded: no child left, no file left). `shown` names the
// output in errors; empty: `path`.
std::string video_open(video_encoder &v, const std::string &path, video_format format, int32_t width,
                       int32_t height, double program_fps, const volatile std::sig_atomic_t *stop,
                       const std::string &palette = {}, const std::string &shown = {});
std::string video_write(video_encoder &v, const uint32_t *frame);
// Ends the input, waits for ffmpeg and checks the file it wrote, which stays
// under its temporary name.
std::string video_finish(video_encoder &v);
// After video_finish: renames the file to its place.
std::string video_commit(video_encoder &v);
// Ends ffmpeg at once and removes what it wrote. Safe to call at any time.
void video_discard(video_encoder &v);
