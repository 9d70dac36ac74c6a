// Processor time that each native intro takes per second of wall time while
// it runs in its window at 1 x on an X server of its own (Xvfb): the cost of
// drawing, presenting and waiting for the next frame. The wait sleeps until
// shortly before a frame is due, so the figure is the frames' own work plus
// a short spin; the goal is at most 0.05 (a busy wait took 0.98).
//
// Each intro runs in turn for a second to settle (start-up excluded), then
// its time on the processor (/proc/PID/schedstat, in nanoseconds) is read
// over the measured stretch; the repetitions of the intros are interleaved
// (this machine's processors run at two speeds) and the median and spread
// are printed per intro. Only the intro's own process is counted, not Xvfb.
//
//   bench_intro_cpu [--seconds=S] [--repetitions=N] [--bin=DIR] [INTRO...]
//     S: 3 by default, N: 3; DIR: the folder of the intros (this build's
//     bin/ by default); INTRO: starwave glowwave glowpages by default
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;
constexpr double goal = 0.05;

[[noreturn]] void fail(const std::string &why) {
    std::fprintf(stderr, "bench_intro_cpu: %s\n", why.c_str());
    std::exit(1);
}

// Starts a child with stdin and stdout on /dev/null; `out_fd`, when not -1,
// becomes its file descriptor 3.
pid_t spawn(const std::vector<std::string> &argv, int out_fd, const char *display) {
    const pid_t pid = fork();
    if (pid < 0) fail("cannot fork");
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (out_fd >= 0) dup2(out_fd, 3);
        if (display) setenv("DISPLAY", display, 1);
        unsetenv("WAYLAND_DISPLAY");
        std::vector<char *> args;
        for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Time the process has spent on a processor, in seconds; -1 once it is gone.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long ns = 0;
    if (!(in >> ns)) return -1;
    return static_cast<double>(ns) / 1e9;
}

struct xvfb {
    pid_t pid;
    std::string display;
};

xvfb start_xvfb() {
    int fds[2];
    if (pipe(fds) != 0) fail("cannot make a pipe");
    const pid_t pid = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, fds[1],
                            nullptr);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        stop(pid);
        fail("Xvfb did not start (is the xvfb package installed?)");
    }
    return {pid, ":" + number};
}

double measure(const fs::path &program, const std::string &display, double seconds) {
    const pid_t pid = spawn({program.string()}, -1, display.c_str());
    std::this_thread::sleep_for(std::chrono::seconds(1));  // start-up and the window's mapping
    const double cpu0 = cpu_seconds(pid);
    const auto wall0 = clock_type::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu1 = cpu_seconds(pid);
    const auto wall1 = clock_type::now();
    int status = 0;
    if (cpu0 < 0 || cpu1 < 0 || waitpid(pid, &status, WNOHANG) != 0) {
        waitpid(pid, &status, 0);
        fail(program.string() + " ended early (status " + std::to_string(WEXITSTATUS(status)) + ")");
    }
    stop(pid);
    return (cpu1 - cpu0) / std::chrono::duration<double>(wall1 - wall0).count();
}

}  // namespace

int main(int argc, char **argv) {
    double seconds = 3;
    int repetitions = 3;
    fs::path bin = PROGRAM_BIN_DIR;
    std::vector<std::string> intros;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--seconds=", 0) == 0) {
            seconds = std::atof(a.c_str() + 10);
        } else if (a.rfind("--repetitions=", 0) == 0) {
            repetitions = std::atoi(a.c_str() + 14);
        } else if (a.rfind("--bin=", 0) == 0) {
            bin = a.substr(6);
        } else if (a.rfind("--", 0) == 0) {
            fail("unknown option " + a + "; usage: bench_intro_cpu [--seconds=S] [--repetitions=N] [--bin=DIR] [INTRO...]");
        } else {
            intros.push_back(a);
        }
    }
    if (seconds <= 0 || repetitions < 1) fail("--seconds and --repetitions must be positive");
    if (intros.empty()) intros = {"starwave", "glowwave", "glowpages"};
    for (const auto &name : intros)
        if (access((bin / name).c_str(), X_OK) != 0) fail((bin / name).string() + " was not built");

    signal(SIGPIPE, SIG_IGN);
    const xvfb server = start_xvfb();
    std::vector<std::string> order;
    for (int r = 0; r < repetitions; ++r) order.insert(order.end(), intros.begin(), intros.end());
    std::shuffle(order.begin(), order.end(), std::mt19937(std::random_device{}()));
    std::map<std::string, std::vector<double>> ratios;
    for (const auto &name : order) ratios[name].push_back(measure(bin / name, server.display, seconds));
    stop(server.pid);

    std::printf("%-10s %28s %10s  %s\n", "intro", "CPU s per wall s (median)", "spread", "goal <= 0.05");
    for (const auto &name : intros) {
        auto &v = ratios[name];
        std::sort(v.begin(), v.end());
        const double median = v[v.size() / 2];
        std::printf("%-10s %28.4f %10.4f  %s\n", name.c_str(), median, v.back() - v.front(),
                    median <= goal ? "met" : "NOT MET");
    }
    return 0;
}
