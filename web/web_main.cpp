// Browser main: the page passes the program's name, the frame to stop after
// (0: none; for tests), "paused" to open paused on the first frame (for
// visitors who ask for reduced motion) and the frame to open at (0: none; a
// link to a moment) as arguments. The program starts as on
// the desktop, then requestAnimationFrame drives it: each callback runs one
// frame when 16 ms have passed since the stored time stamp (take_due_frame:
// the desktop's frame_due test), with the same fixed step per frame: the
// registry draws it into the program's own frame, and the main hands that
// frame to the browser layer (fb_update). A hidden
// or paused page draws nothing and leaves the time stamp alone, and a
// callback never runs more than one frame, so on resume the next frame is
// drawn at once and nothing is caught up.
//
// Opened at frame N, the program draws frames 1 to N - 1 unshown, as the
// capture tool does before its range (a time slice per display frame, so
// the page stays responsive), then shows frame N, exactly the capture's
// frame N, and pauses there.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <cstring>

#include "fbwindow.h"
#include "frame_pacing.h"
#include "program_registry.h"

namespace {

const program_entry *program;
program_instance *instance;  // made once, at start-up
uint32_t last_frame_ms;
uint32_t frames_shown;  // the number of the frame last drawn
uint32_t stop_after;  // 0: run for ever
bool paused;          // the page's pause (Space, its play button)
bool running;         // the frame loop goes on
uint32_t open_at;     // the frame to open paused at; 0: none
// How long one display frame may spend drawing unshown frames on the way to
// open_at.
const double seek_slice_ms = 12;

// The page keeps the status line and the figures the tests read; these
// tell it what happened.
EM_JS(void, page_error, (const char *message), {
    if (Module.onError) Module.onError(UTF8ToString(message));
});
EM_JS(void, page_paused, (int is_paused), {
    if (Module.onPause) Module.onPause(!!is_paused);
});
EM_JS(void, page_frame_shown, (uint32_t number, double frame_ms), {
    if (Module.onFrame) Module.onFrame(number >>> 0, frame_ms);
});

bool page_hidden() {
    EmscriptenVisibilityChangeEvent status;
    return emscripten_get_visibility_status(&status) == EMSCRIPTEN_RESULT_SUCCESS && status.hidden;
}

// One display frame's part of the way to open_at: frames drawn unshown for
// a slice of time, and frame open_at, once reached, shown and paused on.
EM_BOOL seek_frame() {
    const double begin = emscripten_get_now();
    while (frames_shown + 1 < open_at && emscripten_get_now() - begin < seek_slice_ms) {
        instance->draw();
        ++frames_shown;
    }
    if (frames_shown + 1 < open_at) return EM_TRUE;
    const double frame_begin = emscripten_get_now();
    instance->draw();
    fb_update(instance->frame().data());
    page_frame_shown(++frames_shown, emscripten_get_now() - frame_begin);
    open_at = 0;
    paused = true;
    page_paused(1);
    return EM_TRUE;
}

// `time` is the display frame's time stamp in milliseconds, which advances
// by whole display periods; the moment the callback runs varies by a
// millisecond or more, and reading the clock there would skip frames.
EM_BOOL animation_frame(double time, void *) {
    if (page_hidden()) return EM_TRUE;
    if (open_at > 0) return seek_frame();
    if (paused && frames_shown > 0) return EM_TRUE;
    // The unsigned conversion wraps at 2^32 ms, as the desktop clock does.
    // An unpaced program draws one frame every display frame.
    if (program->paced && !take_due_frame(last_frame_ms, static_cast<uint32_t>(static_cast<uint64_t>(time))))
        return EM_TRUE;
    const double begin = emscripten_get_now();
    instance->draw();
    fb_update(instance->frame().data());
    page_frame_shown(++frames_shown, emscripten_get_now() - begin);
    running = stop_after == 0 || frames_shown != stop_after;
    return running;
}

}  // namespace

// The page pauses and resumes the program; a program that is not running
// (none chosen, or stopped after its last frame) is never paused.
extern "C" {
EMSCRIPTEN_KEEPALIVE void web_pause(int pause) {
    if (!running || paused == (pause != 0)) return;
    paused = pause != 0;
    page_paused(paused);
}
EMSCRIPTEN_KEEPALIVE int web_paused() { return paused; }
}

int main(int argc, char **argv) {
    if (argc < 2) return 0;
    program = find_program(argv[1]);
    if (!program) {
        page_error("no such program");
        return 1;
    }
    if (argc > 2) stop_after = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    paused = argc > 3 && std::strcmp(argv[3], "paused") == 0;
    if (argc > 4) open_at = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
    instance = new program_instance(*program);
    if (!fb_open(program->title, program->width, program->height)) {
        page_error("the frame could not be opened");
        return 1;
    }
    instance->prepare();
    running = true;
    if (paused && open_at == 0) page_paused(1);
    emscripten_request_animation_frame_loop(animation_frame, nullptr);
    return 0;
}
