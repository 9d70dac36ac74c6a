#pragma once
// Each program's one line on what it shows: its registry entry's summary
// (the web gallery shows it) and, on Windows, the file description of its
// version resource (resources/version.rc.in). Only macros, as the resource
// compiler reads this file too.
#define STARWAVE_SUMMARY "A parallax starfield and a sine scroller; then credits in flowing colours, a logo and a bar fade in."
#define GLOWWAVE_SUMMARY "A palette-cycling plasma under the same sine scroller."
#define GLOWPAGES_SUMMARY "Two travelling colour lines, a logo tinted by a swaying colour wave and six pages of text."
#define NOISETEST_SUMMARY "Grey noise from a shift register, drawn as fast as it can be shown."
