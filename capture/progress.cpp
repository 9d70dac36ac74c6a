/*
 * Draws a progress line on stderr that is overwritten in place. progress_begin must fill the meter
 * first; each progress_update then adds the offset, drops calls that come too soon, asks for the
 * terminal's width and prints what progress_bar_text lays out for it. The shown flag links drawing
 * to progress_clear, which erases only a line that was drawn. The layout itself depends on its
 * arguments alone, not on the meter or the terminal.
 */
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::string clock_text(double seconds) {
    // Rounded to the nearest second before it is split, so 59.6 gives 1:00 and never 0:60.
    const auto s = static_cast<unsigned long long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", s / 60, s % 60);
    return text;
}

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// Text cut to at most `columns` (see text_columns), whole characters only.
std::string cut_to(const std::string &text, int columns) {
    size_t end = 0;
    for (int used = 0; end < text.size(); ) {
        size_t next = end + 1;
        while (next < text.size() && continuation(text[next])) ++next;
        used += static_cast<unsigned char>(text[end]) < 0x80 ? 1 : 2;
        // Tested before `end` moves, so a two-column character that would straddle the limit is
        // left out whole: "aé" cut to 2 columns gives "a".
        if (used > columns) break;
        end = next;
    }
    return text.substr(0, end);
}

}  // namespace

int text_columns(const std::string &text) {
    int columns = 0;
    for (char c : text)
        if (!continuation(c)) columns += static_cast<unsigned char>(c) < 0x80 ? 1 : 2;
    return columns;
}

std::string progress_bar_text(const std::string &label, uint64_t done, uint64_t total, double seconds,
                              int columns) {
    constexpr int widest_bar = 30, narrowest_bar = 10;
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    char text[96];
    std::snprintf(text, sizeof text, "%llu/%llu", static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total));
    const std::string counts = text;
    std::snprintf(text, sizeof text, "  %.0f fps", rate);
    const std::string speed = text;
    const std::string left = "  " + (rate > 0 ? clock_text(static_cast<double>(total - done) / rate) : "-:--") + " left";
    // The last column stays empty: a terminal may wrap a line that fills it.
    const int room = std::max(columns - 1, 1);
    // What goes first when the line is narrow: the time left, the rate, the
    // label (cut, then gone), the bar's width down to its least; then the
    // bar, and last the count itself is cut.
    for (const std::string &tail : {counts + " frames" + speed + left, counts + " frames" + speed,
                                    counts + " frames", counts}) {
        const int fixed = 4 + text_columns(tail);  // " [", "] "
        // A tail is taken only if the narrowest bar still fits beside it. For 50 of 100 frames
        // after 10 s the full tail is 31 columns: on 40 columns 35 + 10 exceeds 39, so the time
        // left is dropped, and the next tail (20 columns) leaves 5 for the label.
        if (fixed + narrowest_bar > room) continue;
        std::string shown = label;
        const int label_room = room - fixed - narrowest_bar;
        // Three columns go to the dots, so below 4 no column would be left for the label itself
        // and it is dropped.
        if (text_columns(shown) > label_room) shown = label_room >= 4 ? cut_to(label, label_room - 3) + "..." : "";
        const int bar = std::min(widest_bar, room - fixed - text_columns(shown));
        // Multiplied before dividing, and rounded down, so the bar is full only once `done`
        // reaches `total`. A zero total gives an empty bar instead of a division by zero.
        const uint64_t filled = total ? std::min<uint64_t>(done, total) * static_cast<uint64_t>(bar) / total : 0;
        return shown + " [" + std::string(filled, '#') + std::string(static_cast<size_t>(bar) - filled, ' ') + "] " +
               tail;
    }
    return cut_to(counts, room);
}

void progress_begin(progress_meter &m, std::string label, uint64_t total, uint64_t offset,
                    std::chrono::steady_clock::time_point start, bool terminal) {
    m.label = std::move(label);
    m.total = total;
    m.offset = offset;
    m.terminal = terminal;
    m.shown = false;
    // May lie before this call: the offset's work was done since then, so the rate divides all the
    // work by all the time.
    m.start = start;
    // Counts as a drawing, so a bar first appears after 100 ms, or at once when the work is
    // complete.
    m.last_drawn = std::chrono::steady_clock::now();
}

namespace {
double progress_seconds(const progress_meter &m) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m.start).count();
}
}  // namespace

void progress_update(progress_meter &m, uint64_t done) {
    if (!m.terminal) return;
    done += m.offset;
    const auto now = std::chrono::steady_clock::now();
    // The final count passes whatever the interval, or the bar could stay short of its end.
    if (done != m.total && now - m.last_drawn < std::chrono::milliseconds(100)) return;
    m.last_drawn = now;
    // The terminal's width at every redraw, so the bar follows a resize.
    winsize size{};
    const int columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    // The erase follows the text, to remove what a longer earlier line left to its right.
    std::fprintf(stderr, "\r%s\033[K", progress_bar_text(m.label, done, m.total, progress_seconds(m), columns).c_str());
    std::fflush(stderr);
    m.shown = true;
}

void progress_clear(progress_meter &m) {
    if (!m.shown) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    m.shown = false;
}
