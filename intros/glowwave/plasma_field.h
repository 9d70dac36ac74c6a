#pragma once
// The parts of the plasma field computation, open to the tests: a fast sine
// for the ring terms and the field built from approximate ring terms, with
// the pixels whose value lies too close to an integer recomputed exactly.
#include <cstdint>

#include "plasma.h"

namespace glowwave {

// sin(t[i]) for 0 <= t[i] <= 115 (a ring argument is at most
// sqrt(639^2 + 479^2) / 8 = 99.8), within 4e-16 of the true sine.
void fast_sines(double *out, const double *t, int32_t n);

// Ring terms sin(sqrt(squared_distances[i]) / 8) x 128 of n pixels.
using ring_terms = void (*)(double *rings, const double *squared_distances, int32_t n);

// The ring terms from fast_sines.
void fast_rings(double *rings, const double *squared_distances, int32_t n);

// How close to an integer an approximate field value may lie before the
// pixel is recomputed exactly. Both paths round differently and std::sin
// may differ from fast_sines in its last bits; with |fast_sines - std::sin|
// <= 2e-15 (the true sine's distance plus a few ulp for std::sin):
//   each ring term differs by at most 128 x 2e-15 = 2.6e-13, two of them;
//   each path's seven additions round by at most half an ulp of 1024,
//   1.2e-13 each, 14 in all: 1.6e-12;
//   so the halved sums differ by at most (5.2e-13 + 1.6e-12) / 2 < 1.1e-12.
// An approximate value at least field_margin from every integer therefore
// truncates to the exact value's integer, with five orders of magnitude to
// spare.
inline constexpr double field_margin = 1e-7;

// The field for width x height from the ring terms `rings`: a pixel whose
// value v has v - trunc(v) < margin or trunc(v) + 1 - v < margin is
// computed again with std::sin and std::sqrt as the definition says.
// Returns the number of pixels so recomputed. Fills plasma_field and
// plasma_index.
int32_t plasma_field_from(plasma_state &p, int32_t width, int32_t height, ring_terms rings, double margin);

}  // namespace glowwave
