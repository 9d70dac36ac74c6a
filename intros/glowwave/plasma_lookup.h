#pragma once
// The per-frame lookup frame[k] = colours[index[k]] in each form this build
// has, open to the tests and the benchmark. Every one gives the same bytes
// and runs on every processor the build is for; plasma_render uses the last,
// the fastest, chosen when the build is made.
#include <cstddef>
#include <cstdint>

#include "plasma.h"

namespace glowwave {

struct plasma_lookup {
    const char *name;
    void (*draw)(uint32_t *frame, const uint8_t *index, const uint32_t *colours, size_t pixels);
};

// Every lookup of this build, the plain per-pixel loop first, then the
// faster ones in order: the last is the one plasma_render uses. (A fixed
// table, not a std::vector: the Windows programs link no code that can throw
// std::length_error, which would bring in the C library's rand_s and its
// LoadLibraryW.)
struct plasma_lookup_list {
    const plasma_lookup *items;
    size_t count;
    const plasma_lookup *begin() const { return items; }
    const plasma_lookup *end() const { return items + count; }
};
plasma_lookup_list plasma_lookups();
const plasma_lookup &plasma_chosen_lookup();

// plasma_render through the given lookup.
void plasma_render_with(const plasma_lookup &lookup, plasma_state &p, uint32_t *frame, int32_t width,
                        int32_t height);

}  // namespace glowwave
