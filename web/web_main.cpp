// Browser main: the page passes the program's name (and, for tests, the
// frame to stop after) as arguments. The program starts as on the desktop,
// then requestAnimationFrame drives it: each callback runs one frame when
// 16 ms have passed since the stored time stamp (take_due_frame: the
// desktop's frame_due test), with the same fixed step per frame. A hidden
// page draws nothing, and a callback never runs more than one frame, so
// nothing is caught up after a pause.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <cstring>

#include "frame_pacing.h"
#include "program_registry.h"

namespace {

const program_entry *program;
program_instance *instance;  // made once, at start-up
uint32_t last_frame_ms;
uint32_t frames_shown;
uint32_t stop_after;  // 0: run for ever

// The page keeps the list of programs, the status line and the figures the
// tests read; these tell it what happened.
EM_JS(void, page_list_program, (const char *name, int width, int height, const char *summary), {
    if (Module.onProgram) Module.onProgram(UTF8ToString(name), width, height, UTF8ToString(summary));
});
EM_JS(void, page_error, (const char *message), {
    if (Module.onError) Module.onError(UTF8ToString(message));
});
EM_JS(void, page_frame_shown, (uint32_t number, double frame_ms), {
    if (Module.onFrame) Module.onFrame(number >>> 0, frame_ms);
});

bool page_hidden() {
    EmscriptenVisibilityChangeEvent status;
    return emscripten_get_visibility_status(&status) == EMSCRIPTEN_RESULT_SUCCESS && status.hidden;
}

// `time` is the display frame's time stamp in milliseconds, which advances
// by whole display periods; the moment the callback runs varies by a
// millisecond or more, and reading the clock there would skip frames.
EM_BOOL animation_frame(double time, void *) {
    if (page_hidden()) return EM_TRUE;
    // The unsigned conversion wraps at 2^32 ms, as the desktop clock does.
    // An unpaced program draws one frame every display frame.
    if (program->paced && !take_due_frame(last_frame_ms, static_cast<uint32_t>(static_cast<uint64_t>(time))))
        return EM_TRUE;
    const double begin = emscripten_get_now();
    instance->step();
    page_frame_shown(++frames_shown, emscripten_get_now() - begin);
    return stop_after == 0 || frames_shown != stop_after;
}

}  // namespace

int main(int argc, char **argv) {
    for (const program_entry &p : all_programs()) page_list_program(p.name, p.width, p.height, p.summary);
    if (argc < 2) return 0;
    program = find_program(argv[1]);
    if (!program) {
        page_error("no such program");
        return 1;
    }
    if (argc > 2) stop_after = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    instance = new program_instance(*program);
    if (!instance->start()) {
        page_error("the frame could not be opened");
        return 1;
    }
    emscripten_request_animation_frame_loop(animation_frame, nullptr);
    return 0;
}
