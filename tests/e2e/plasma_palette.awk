# glowwave's plasma palette from its formula: 256 lines of RRGGBB.
BEGIN {
    for (i = 0; i < 256; i++) {
        a = i * 3.1415
        printf "%02X%02X%02X\n", int(sin(a * 0.03125) * 128 + 128), int(sin(a * 0.015625) * 128 + 128),
            int(sin(a * 0.0078125) * 128 + 128)
    }
}
