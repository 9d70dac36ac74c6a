#include "frame_pacing.h"
#include "glowpages_window.h"

namespace {
glowpages::intro_state intro;
}

int main() {
    timer_begin_period();
    if (!glowpages::startup(intro)) return 1;
    run_paced([] { glowpages::pages_frame(intro); });
}
