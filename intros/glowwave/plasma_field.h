#pragma once
// The parts of the plasma field computation, open to the tests: a fast sine
// for the ring terms and the field built from approximate ring terms, with
// the pixels whose value lies too close to an integer recomputed exactly.
#include <cstdint>

#include "plasma.h"

namespace glowwave {

// sin(t[i]) for 0 <= t[i] <= 115 (a ring argument is at most
// sqrt(639^2 + 479^2) / 8 = 99.8).
void fast_sines(double *out, const double *t, int32_t n);

// How far fast_sines may lie from std::sin: it lies within 3.3e-16 of the
// true sine over [0, 115] (measured against a long double sine), std::sin
// within a few ulp (1.1e-16 each below 1) on every platform.
inline constexpr double sine_error_bound = 2e-15;

// Ring terms sin(sqrt(squared_distances[i]) / 8) x 128 of n pixels.
using ring_terms = void (*)(double *rings, const double *squared_distances, int32_t n);

// The ring terms from fast_sines.
void fast_rings(double *rings, const double *squared_distances, int32_t n);

// How far a field value before truncation, from the ring terms of
// fast_rings, may lie from the value formed with std::sin: each of the two
// ring terms by 128 x sine_error_bound; each path's seven additions round by
// at most 2^-43 each (values below 1024), 14 in all; the sum is halved.
inline constexpr double field_error_bound = (2 * 128 * sine_error_bound + 14 * 0x1p-43) * 0.5;  // 1.05e-12

// An approximate value at least this far from every integer truncates to
// the exact value's integer, with about five orders of magnitude to spare;
// closer ones are recomputed.
inline constexpr double field_margin = 1e-7;
static_assert(field_margin > 1e4 * field_error_bound);

// The field for width x height from the ring terms `rings`: a pixel whose
// value v has v - trunc(v) < margin or trunc(v) + 1 - v < margin is
// computed again with std::sin and std::sqrt as the definition says.
// Returns the number of pixels so recomputed. Fills plasma_field and
// plasma_index.
int32_t plasma_field_from(plasma_state &p, int32_t width, int32_t height, ring_terms rings, double margin);

}  // namespace glowwave
