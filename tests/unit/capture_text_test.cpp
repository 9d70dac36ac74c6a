// The capture tool's texts and names, in this process: what reaches the
// terminal is escaped, the progress bar fits any terminal width, frame
// files sort in frame order, and temporary names fit and are told from
// other files.
#include <limits.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "output_files.h"
#include "printable.h"
#include "progress.h"

// Every C0 control byte, DEL and every C1 control (U+0080 to U+009F, two
// bytes in UTF-8) is shown as \xNN, as are bytes that are not UTF-8
// (a lone continuation, an overlong form, a surrogate, beyond U+10FFFF, a
// cut sequence); printable ASCII and UTF-8 are kept.
TEST(CaptureText, PrintableEscapesEveryControlByte) {
    char hex[8];
    for (int c = 0; c < 0x20; ++c) {
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        EXPECT_EQ(printable(std::string("a") + static_cast<char>(c) + "b"), std::string("a") + hex + "b") << c;
    }
    EXPECT_EQ(printable("a\x7f" "b"), "a\\x7Fb");
    for (int c = 0x80; c < 0xa0; ++c) {
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        EXPECT_EQ(printable(std::string("\xc2") + static_cast<char>(c)), std::string("\\xC2") + hex) << c;
    }
    struct kept_case {
        const char *text, *shown;
    };
    for (const kept_case &k : {kept_case{"plain ~text~ 1-9", "plain ~text~ 1-9"},
                               kept_case{"\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xa5", "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xa5"},
                               kept_case{"\x80", "\\x80"},
                               kept_case{"\xc0\xaf", "\\xC0\\xAF"},
                               kept_case{"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
                               kept_case{"\xed\xa0\x80", "\\xED\\xA0\\x80"},
                               kept_case{"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
                               kept_case{"\xe2\x82", "\\xE2\\x82"},
                               kept_case{"\xff", "\\xFF"}})
        EXPECT_EQ(printable(k.text), k.shown) << k.shown;
}

// At every width from 1 to 200 columns, with a short label, a long one and
// one of wide characters, the line leaves the last column free; the count
// stays whole while it fits, and on a wide terminal the line is whole with
// a 30-column bar.
TEST(CaptureText, ProgressBarFitsEveryWidth) {
    const std::vector<std::string> labels = {"a.mp4", std::string(120, 'n') + ".gif",
                                             "\xe7\x94\xbb\xe9\x9d\xa2\xe9\x8c\xb2\xe7\x94\xbb.webm", ""};
    for (const std::string &label : labels) {
        for (int columns = 1; columns <= 200; ++columns) {
            SCOPED_TRACE(label + " at " + std::to_string(columns));
            const std::string line = progress_bar_text(label, 1234, 5000, 2.0, columns);
            EXPECT_LE(text_columns(line), std::max(columns - 1, 1)) << line;
            if (columns > 12) {
                EXPECT_NE(line.find("1234/5000"), std::string::npos) << line;
            }
        }
    }
    EXPECT_EQ(progress_bar_text("a.mp4", 5000, 5000, 2.0, 200),
              "a.mp4 [" + std::string(30, '#') + "] 5000/5000 frames  2500 fps  0:00 left");
    EXPECT_EQ(progress_bar_text("a.mp4", 0, 5000, 0.0, 200),
              "a.mp4 [" + std::string(30, ' ') + "] 0/5000 frames  0 fps  -:-- left");
}

// Frame files are padded to the digits of the run's last frame, at least
// five, so that a plain sort of a run's names is frame order.
TEST(CaptureText, FrameNamesSortInFrameOrder) {
    EXPECT_EQ(frame_file_name("starwave", 7, 120), "starwave-00007.png");
    EXPECT_EQ(frame_file_name("starwave", 99999, 100001), "starwave-099999.png");
    EXPECT_EQ(frame_file_name("starwave", 100000, 100001), "starwave-100000.png");
    EXPECT_EQ(frame_file_name("starwave", 5, 12345678), "starwave-00000005.png");
    for (const uint64_t last : std::vector<uint64_t>{99999, 100000, 123456789}) {
        std::vector<std::string> names;
        for (const uint64_t n : std::vector<uint64_t>{1, 9, 10, 99999, 100000, last})
            if (n <= last) names.push_back(frame_file_name("noisetest", n, last));
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << last;
    }
}

// Folders lose their trailing slashes but "/" stays; a path's folder and
// last component.
TEST(CaptureText, FolderNames) {
    struct folder_case {
        const char *given, *kept, *folder, *base;
    };
    for (const folder_case &c : {folder_case{"/", "/", "/", ""}, folder_case{"///", "/", "/", ""},
                                 folder_case{"shots/", "shots", ".", "shots"},
                                 folder_case{"a//b//", "a//b", "a", "b"}, folder_case{"/x.gif", "/x.gif", "/", "x.gif"},
                                 folder_case{"x.gif", "x.gif", ".", "x.gif"}}) {
        SCOPED_TRACE(c.given);
        const std::string kept = without_trailing_slashes(c.given);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(folder_of(kept), c.folder);
        EXPECT_EQ(base_of(kept), c.base);
    }
}

// Temporary names stay in the file's folder, fit in NAME_MAX for names up
// to NAME_MAX (cut at a character boundary), name the process that made
// them, and are told apart from names that only look alike.
TEST(CaptureText, TemporaryNamesFitAndAreRecognised) {
    const std::string wide = "\xe7\x94\xbb";  // three bytes
    for (const std::string &base : {std::string("starwave-00001.png"), std::string(NAME_MAX - 4, 'a') + ".gif",
                                    std::string(NAME_MAX - 7, 'b') + ".webm", std::string(227, 'c') + wide + wide + ".mp4"}) {
        SCOPED_TRACE(base);
        const std::string temp = temporary_path("some/folder/" + base, 0x0123456789abcdefull);
        ASSERT_EQ(temp.rfind("some/folder/.", 0), 0u) << temp;
        const std::string name = base_of(temp);
        EXPECT_LE(name.size(), static_cast<size_t>(NAME_MAX));
        EXPECT_TRUE(is_temporary_name(name)) << name;
        EXPECT_EQ(printable(name).find("\\x"), std::string::npos) << "a character was cut";
        EXPECT_EQ(name.find(base.substr(0, 40)), 1u);
    }
    // The name tells the process that made it.
    process_mark mark;
    ASSERT_TRUE(is_temporary_name(base_of(temporary_path("a.mp4", 7, {4194303, 0x123456789ull})), &mark));
    EXPECT_EQ(mark.pid, 4194303u);
    EXPECT_EQ(mark.start, 0x123456789ull);
    for (const char *other : {"starwave-00001.png", ".starwave-00001.png.0123456789abcdef", ".a.mp4.capture",
                              ".notes.0123456789abcdef.capture", ".a.mp4.0123456789ABCDEF.capture",
                              ".a.mp4.0123456789abcde.capture", ".0123456789abcdef.capture",
                              "x.a.0123456789abcdef-00000001-0000000000000001.capture",
                              ".a.0123456789abcdef-0000001-0000000000000001.capture",
                              ".a.0123456789abcdef.00000001-0000000000000001.capture",
                              ".a.0123456789abcdef-00000001-000000000000000g.capture",
                              ".0123456789abcdef-00000001-0000000000000001.capture"})
        EXPECT_FALSE(is_temporary_name(other)) << other;
    EXPECT_TRUE(is_temporary_name(".a.0123456789abcdef-00000001-0000000000000001.capture"));
}
