#include "geometry.h"

namespace glowpages {

void apply_scale(geometry &g) {
    g.width *= g.scale;
    g.height *= g.scale;
    g.top_line_y *= g.scale;
}

}  // namespace glowpages
