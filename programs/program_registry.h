#pragma once
#include <cstdint>
#include <span>
#include <string_view>

// Every program, for the tools, tests, benchmarks and the browser main that
// run programs through whichever framebuffer layer they link: its name, frame
// size and rate, and how to make, start and step an instance of its state.
// Each instance is fresh, as the program's state is at process start, and
// has its own random generator where the program draws one: instances may be
// made, run and dropped in any number and order in one process.
struct program_entry {
    const char *name;
    int32_t width, height;
    double frames_per_second;
    bool paced;  // a frame at most every 16 ms (the intros); else as fast as it presents
    const char *summary;  // one line on what it shows (the web gallery's)

    void *(*make)();                // a fresh instance
    void (*destroy)(void *state);
    int (*start)(void *state);      // start-up before the frame loop: 0 when fb_open fails
    int (*step)(void *state);       // one frame, drawn and presented: what fb_update returns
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
    int start() { return entry_->start(state_); }
    int step() { return entry_->step(state_); }

private:
    const program_entry *entry_;
    void *state_;
};
