#include "progress.h"

#include <cstdio>

namespace {

std::string clock_text(double seconds) {
    const auto s = static_cast<unsigned long long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", s / 60, s % 60);
    return text;
}

}  // namespace

std::string progress_bar_text(const std::string &label, uint64_t done, uint64_t total, double seconds, int width) {
    const uint64_t filled = total ? done * static_cast<uint64_t>(width) / total : 0;
    std::string bar(static_cast<size_t>(width), ' ');
    for (uint64_t i = 0; i < filled && i < bar.size(); ++i) bar[i] = '#';
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const std::string left = rate > 0 ? clock_text(static_cast<double>(total - done) / rate) : "-:--";
    char text[160];
    std::snprintf(text, sizeof text, " [%s] %llu/%llu frames  %.0f fps  %s left", bar.c_str(),
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total), rate, left.c_str());
    return label + text;
}

void progress_begin(progress_meter &m, std::string label, uint64_t total, uint64_t offset,
                    std::chrono::steady_clock::time_point start, bool terminal) {
    m.label = std::move(label);
    m.total = total;
    m.offset = offset;
    m.terminal = terminal;
    m.shown = false;
    m.start = start;
    m.last_drawn = std::chrono::steady_clock::now();
}

double progress_seconds(const progress_meter &m) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m.start).count();
}

void progress_update(progress_meter &m, uint64_t done) {
    if (!m.terminal) return;
    done += m.offset;
    const auto now = std::chrono::steady_clock::now();
    if (done != m.total && now - m.last_drawn < std::chrono::milliseconds(100)) return;
    m.last_drawn = now;
    std::fprintf(stderr, "\r%s\033[K", progress_bar_text(m.label, done, m.total, progress_seconds(m), 30).c_str());
    std::fflush(stderr);
    m.shown = true;
}

void progress_clear(progress_meter &m) {
    if (!m.shown) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    m.shown = false;
}
