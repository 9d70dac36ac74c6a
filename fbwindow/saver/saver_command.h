#pragma once
#include <cstdint>
#include <span>
#include <string_view>

// What a screensaver run of an intro is asked to do, from its command line:
// pure parsing, shared by the Windows and the Linux screensaver layers and
// their tests.
enum class saver_mode {
    fullscreen,  // Windows /s: every monitor, until a key, a click or a move
    preview,     // Windows /p HWND: inside the given window, until it goes
    configure,   // Windows /c (or nothing): says there is nothing to set
    window,      // X: draw into the given window (-window-id, XSCREENSAVER_WINDOW)
    root,        // X: draw into the root window (-root)
    bad,         // none of these
};

struct saver_command {
    saver_mode mode = saver_mode::bad;
    uint64_t window = 0;  // the window of preview, window (and configure's owner, or 0)
};

namespace saver_detail {

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A window handle or id: decimal, or hexadecimal after 0x; not 0, at most 16
// digits.
constexpr bool parse_window(std::string_view text, uint64_t &out) {
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && lower(text[1]) == 'x') {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 16) return false;
    uint64_t value = 0;
    for (char c : text) {
        const char l = lower(c);
        unsigned digit;
        if (l >= '0' && l <= '9') digit = static_cast<unsigned>(l - '0');
        else if (base == 16 && l >= 'a' && l <= 'f') digit = static_cast<unsigned>(l - 'a' + 10);
        else return false;
        if (base == 10 && value > (UINT64_MAX - digit) / 10) return false;
        value = value * base + digit;
    }
    out = value;
    return value != 0;
}

}  // namespace saver_detail

// Windows' screensaver command line (the arguments after the program's
// name): "/s"; "/p HWND" or "/p:HWND"; "/c", "/c:HWND" or no argument at all
// (Windows' Settings button, and a double-click on the file). The switch may
// be written with '-' and in either case, as Windows' own tools pass it.
constexpr saver_command windows_saver_command(std::span<const std::string_view> args) {
    using saver_detail::lower;
    using saver_detail::parse_window;
    if (args.empty()) return {saver_mode::configure, 0};
    const std::string_view first = args[0];
    if (first.size() < 2 || (first[0] != '/' && first[0] != '-')) return {};
    const char letter = lower(first[1]);
    std::string_view value;
    size_t count = 1;
    if (first.size() > 2) {
        if (first[2] != ':') return {};
        value = first.substr(3);
    } else if (args.size() > 1 && letter != 's') {
        value = args[1];
        count = 2;
    }
    if (args.size() > count) return {};
    uint64_t window = 0;
    switch (letter) {
        case 's':
            return first.size() == 2 ? saver_command{saver_mode::fullscreen, 0} : saver_command{};
        case 'p':
            return parse_window(value, window) ? saver_command{saver_mode::preview, window} : saver_command{};
        case 'c':
            if (value.empty()) return {saver_mode::configure, 0};
            return parse_window(value, window) ? saver_command{saver_mode::configure, window} : saver_command{};
        default:
            return {};
    }
}

// An X screensaver program's command line and environment: "-window-id ID"
// (or "--window-id"), the window xscreensaver's settings preview gives;
// "-root", where xscreensaver puts the id of the window it covers the screen
// with in XSCREENSAVER_WINDOW (`env_window`, null when unset), which is
// drawn into instead of the root window when it is set. An id given on the
// command line wins.
constexpr saver_command x_saver_command(std::span<const std::string_view> args, const char *env_window) {
    using saver_detail::parse_window;
    saver_command c{};
    bool root = false, given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "-root" || a == "--root") {
            root = true;
        } else if ((a == "-window-id" || a == "--window-id") && i + 1 < args.size() && !given) {
            if (!parse_window(args[++i], c.window)) return {};
            given = true;
        } else {
            return {};
        }
    }
    if (given) return {saver_mode::window, c.window};
    if (env_window && *env_window) {
        uint64_t window = 0;
        if (!parse_window(env_window, window)) return {};
        return {saver_mode::window, window};
    }
    return root ? saver_command{saver_mode::root, 0} : saver_command{};
}
