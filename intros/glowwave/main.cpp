#include "frame_pacing.h"
#include "glowwave.h"

int main() {
    timer_begin_period();
    if (!glowwave::start()) return 1;
    run_paced(glowwave::frame);
}
