/*
 * Starts the intro, then hands over to run_paced, which never returns; failed start-up exits with
 * 1.
 */
#include "frame_pacing.h"
#include "program_rand.h"
#include "starwave_window.h"

namespace {
starwave::intro_state intro;
program_rand rnd;
}  // namespace

int main() {
    timer_begin_period();
    if (!starwave::startup(intro, rnd)) return 1;
    run_paced([] { starwave::render_frame(intro); });
}
