#include "noisetest.h"

// No pacing: frames go out back to back, as fast as the layer presents them.
int main() {
    if (!noisetest::start()) return 1;
    for (;;) noisetest::frame();
}
