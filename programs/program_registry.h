#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// One of a program's ways of drawing the same frames, each for other
// processors (glowwave's plasma lookups): its name, and what this processor
// lacks to run it (null when it runs here).
struct program_path {
    const char *name;
    const char *lacking;
};

// A program's ways of drawing, where it has more than one: how many this
// build holds, each one, and how to make a started instance draw through one
// from then on (instead of the one chosen for this processor at start-up).
struct program_paths {
    size_t (*count)();
    program_path (*path)(size_t i);
    void (*use)(void *state, size_t i);
};

// Every program, for the tools, tests, benchmarks and the browser main: its
// name, window title, frame size and rate, and how to make, prepare and draw
// an instance of its state. The registry opens and presents nothing: whoever
// holds the frame (a tool, a test, a main with a window) reads it where it
// lies, in the instance's own frame, and records, compares or presents it.
// Each instance is fresh, as the program's state is at process start, and
// has its own random generator where the program draws one: instances may be
// made, run and dropped in any number and order in one process.
struct program_entry {
    const char *name;
    const char *title;  // its window's title, as its own start-up opens it
    int32_t width, height;
    double frames_per_second;
    bool paced;  // a frame at most every 16 ms (the intros); else as fast as it presents
    const char *summary;  // one line on what it shows (the web gallery's)

    void *(*make)();                // a fresh instance
    void (*destroy)(void *state);
    // The program's start-up without its window: the geometry scaled, then
    // every table, as its main does around fb_open. Once, before drawing.
    void (*prepare)(void *state);
    void (*draw)(void *state);      // the next frame, drawn into the state's frame only
    const uint32_t *(*frame)(const void *state);  // the state's frame, width x height pixels
    const program_paths *paths = nullptr;  // null: one way of drawing
};

std::span<const program_entry> all_programs();
const program_entry *find_program(std::string_view name);

// One fresh instance of a program, owned by this value.
class program_instance {
public:
    explicit program_instance(const program_entry &entry) : entry_(&entry), state_(entry.make()) {}
    ~program_instance() { entry_->destroy(state_); }
    program_instance(const program_instance &) = delete;
    program_instance &operator=(const program_instance &) = delete;

    const program_entry &entry() const { return *entry_; }
    void prepare() { entry_->prepare(state_); }
    void draw() { entry_->draw(state_); }
    // The program's ways of drawing (1 where it has only its own), and after
    // prepare, drawing through way i.
    size_t path_count() const { return entry_->paths ? entry_->paths->count() : 1; }
    program_path path(size_t i) const { return entry_->paths ? entry_->paths->path(i) : program_path{"", nullptr}; }
    void use_path(size_t i) {
        if (entry_->paths) entry_->paths->use(state_, i);
    }
    // The frame last drawn (all zero before the first).
    std::span<const uint32_t> frame() const {
        return {entry_->frame(state_), static_cast<size_t>(entry_->width) * static_cast<size_t>(entry_->height)};
    }

private:
    const program_entry *entry_;
    void *state_;
};
