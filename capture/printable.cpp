/*
 * Walks the text from front to back, copying each valid printable UTF-8 sequence whole and
 * escaping any other byte alone, so after a broken sequence decoding resumes at the very next
 * byte.
 */
#include "printable.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence of a printable character at the
// start of `text`, or 0.
size_t printable_length(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7f ? 1 : 0;
    const size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : (lead & 0xf0) == 0xe0 ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    if (length == 0 || text.size() < length) return 0;
    // Keeps the lead byte's payload bits: the mask is 0x1f, 0x0f or 0x07 for lengths 2, 3 and 4.
    // E2 82 AC starts as 2 and ends as 0x20AC.
    uint32_t code = lead & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3f);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};  // shorter forms are overlong
    if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    // U+009B arrives as C2 9B; with 0 returned here, both bytes are escaped in turn, as \xC2\x9B.
    return code >= 0x80 && code <= 0x9f ? 0 : length;  // C1 controls
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        size_t n = printable_length(text);
        if (n > 0) {
            out.append(text.substr(0, n));
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[0]));
            out += escape;
            n = 1;
        }
        text.remove_prefix(n);
    }
    return out;
}
