#include "frame_pacing.h"
#include "starwave.h"

int main() {
    timer_begin_period();
    if (!starwave::start()) return 1;
    run_paced(starwave::frame);
}
