#include "frame_pacing.h"
#include "glowwave_window.h"

namespace {
glowwave::intro_state intro;
}

int main() {
    timer_begin_period();
    if (!glowwave::startup(intro)) return 1;
    run_paced([] { glowwave::render_frame(intro); });
}
