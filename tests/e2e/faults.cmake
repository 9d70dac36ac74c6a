# Faults the real programs meet only rarely, under Wine: displays Wine cannot
# play (a logging stand-in ddraw.dll) and the window's hard moments.

# noisetest's DirectDraw layer against the stand-in: failed opening steps and
# formats without a converter; the eight formats at pitches larger than the
# row; failed locks, swallowed keys, minimise, zoom, resize and the close
# sequence.
add_e2e_test(noisetest_standin_open noise_standin.sh WINE ARGS --group open)
add_e2e_test(noisetest_standin_formats noise_standin.sh WINE TIMEOUT 180 ARGS --group formats)
add_e2e_test(noisetest_standin_frames noise_standin.sh WINE ARGS --group frames)

# The intro window layer: WM_PAINT before the first frame (a probe winmm.dll
# inside the program), minimise and restore, a resize by the border and a
# maximise, each followed by "Zoom 1 x 1". Maximised on the 1600 x 1200
# screen the client area is 1600 x 1181: the black rows above the picture
# (starwave 0 ... 45, glowpages 0 ... 155) then reach beyond 110 and 380.
add_e2e_test(starwave_wine_window_faults wine_window_faults.sh WINE ARGS --exe starwave.exe
  --title ${starwave_title} --size 640x480 --ready ${starwave_ready} --stretched "black --rect 0,0,640,110")
add_e2e_test(glowpages_wine_window_faults wine_window_faults.sh WINE ARGS --exe glowpages.exe
  --title ${glowpages_title} --size 640x480 --ready ${glowpages_ready} --stretched "black --rect 0,0,640,380")
# The screensaver switch of both Windows layers.
add_e2e_test(starwave_wine_screensaver wine_screensaver.sh WINE ARGS --exe starwave.exe
  --title ${starwave_title} --ready ${starwave_ready})
add_e2e_test(noisetest_wine_screensaver wine_screensaver.sh WINE ARGS --exe noisetest.exe
  --title test --ready "any FFFFFF")
