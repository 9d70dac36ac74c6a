#include "noisetest_window.h"

namespace {
noisetest::noise_state program;
}

// No pacing: frames go out back to back, as fast as the layer presents them.
int main() {
    if (!noisetest::startup(program)) return 1;
    for (;;) noisetest::render_frame(program);
}
