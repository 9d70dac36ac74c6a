#include "frame_pacing.h"
#include "glowpages.h"

int main() {
    timer_begin_period();
    if (!glowpages::start()) return 1;
    run_paced(glowpages::frame);
}
