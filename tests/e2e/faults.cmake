# Faults the real programs meet only rarely, under Wine: displays Wine cannot
# play (a logging stand-in ddraw.dll) and the window's hard moments.

# noisetest's DirectDraw layer against the stand-in: failed opening steps and
# formats without a converter; the eight formats at pitches larger than the
# row; failed locks, swallowed keys, zoom and the close sequence.
add_e2e_test(noisetest_standin_open noise_standin.sh WINE ARGS --group open)
add_e2e_test(noisetest_standin_formats noise_standin.sh WINE TIMEOUT 180 ARGS --group formats)
add_e2e_test(noisetest_standin_frames noise_standin.sh WINE ARGS --group frames)
