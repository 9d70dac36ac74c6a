#pragma once
// The per-frame lookup frame[k] = colours[index[k]] in each form this build
// has, open to the tests and the benchmark. Every one gives the same bytes;
// some need instructions that not every processor of the build's
// architecture has, and plasma_init_field chooses, once, the fastest that
// this processor runs.
#include <cstddef>
#include <cstdint>

#include "plasma.h"

namespace glowwave {

// Instruction sets a lookup may need, as bits of a set.
enum plasma_feature : uint32_t {
    feature_sse2 = 1u << 0,
    feature_avx512bw = 1u << 1,  // AVX-512 foundation and byte/word instructions, with the operating system's support
    feature_avx512vbmi = 1u << 2,  // AVX-512 byte permutes
};

struct plasma_lookup {
    const char *name;
    void (*draw)(uint32_t *frame, const uint8_t *index, const uint32_t *colours, size_t pixels);
    uint32_t needs;  // plasma_feature bits the processor must have
    const char *needs_text;  // the same, said for people
};

// Every lookup of this build, the plain per-pixel loop first, then the
// faster ones in order. (A fixed table, not a std::vector: the Windows
// programs link no code that can throw std::length_error, which would bring
// in the C library's rand_s and its LoadLibraryW.)
struct plasma_lookup_list {
    const plasma_lookup *items;
    size_t count;
    const plasma_lookup *begin() const { return items; }
    const plasma_lookup *end() const { return items + count; }
};
plasma_lookup_list plasma_lookups();

// The plasma_feature bits this processor has (cpuid, through the compiler's
// builtins; for AVX-512 also the operating system's saving of its
// registers). 0 on processors of other architectures.
uint32_t processor_features();

// The fastest lookup of this build whose needs are all in `features`: the
// last of the list that runs there.
const plasma_lookup &plasma_choose_lookup(uint32_t features);

// plasma_render through the given lookup.
void plasma_render_with(const plasma_lookup &lookup, plasma_state &p, uint32_t *frame, int32_t width,
                        int32_t height);

}  // namespace glowwave
