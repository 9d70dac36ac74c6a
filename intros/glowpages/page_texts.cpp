#include "page_texts.h"

#include <string_view>

namespace glowpages {

namespace {

constexpr const char *texts[page_count] = {
    // page 1
    "                                        "
    "                  JOQ!                  "
    "                                        "
    "              DONE TODAY :              "
    "                                        "
    "      ZELK SILVER WHISPER CRACKTRO      "
    "              WIN32 REMAKE              "
    "                                        "
    "                                        "
    "                                        ",
    // page 2
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "                                        "
    "    INTRO MADE BY    SILVER WHISPER     "
    "    MUSIC MADE BY              PIMO     "
    "                                        ",
    // page 3
    "                                        "
    "                                        "
    " CONTACT US FOR WHATEVER (NO SWAPPING)  "
    "                                        "
    "                                        "
    " BOX 217 - 4470 ZELKHAVEN - GLIMMERLAND "
    "                                        "
    "                                        "
    "                                        "
    "                                        ",
    // page 4
    "                                        "
    " GREETINGS TO THOSE WHO DESERVES IT!    "
    "                                        "
    "     BROLLEX..GUNDOWIRE..LOMATIC        "
    "     VINTERA...FELSORN...QUORVEN        "
    "     TANKOS...HEXAMORE...DRUMLOK        "
    "     CLOUDFERRIS...XNT...GORVINE        "
    "     NAPLURE...WOLFTAM....BREXON        "
    "                                        "
    "AND ALL TRUSTY ZELK BELIEVERS WORLDWIDE ",
    // page 5
    "                                        "
    "       MUNDAVO - OAK VORTEX 1993        "
    "                                        "
    "  ARE SEARCHING FOR NEW HQ`S WORLDWIDE  "
    "  ====================================  "
    "       LOOK OUT FOR ZELK MEMBERS        "
    "            TO CONTACT US !             "
    "       STAY TUNED - STAY FOREVER        "
    "        WE WILL NEVER SURRENDER!        "
    "                                        ",
    // page 6
    "                                        "
    "    SEE YA IN ANOTHER QUALITY RELEASE   "
    "     FROM THE TWO UNSTOPPABLE FORCES    "
    "                                        "
    "            WE`LL NEVER DIE!            "
    "                                        "
    "  BACK TO THE ROOTS...  1993 TILL 2025  "
    "                                        "
    "    -- MUNDAVO! AND OAK VORTEX! --      "
    "      -- THE ONLY RIGHT WAY! --         ",
};

constexpr bool well_formed(std::string_view t) {
    if (t.size() != page_columns * page_rows) return false;
    for (char c : t)
        if (c < 32 || c > 96) return false;
    return true;
}

static_assert(well_formed(texts[0]) && well_formed(texts[1]) && well_formed(texts[2]) &&
                  well_formed(texts[3]) && well_formed(texts[4]) && well_formed(texts[5]),
              "every page is 400 characters from the font's range");

}  // namespace

const char *const page_texts[page_count + 1] = {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], nullptr};

}  // namespace glowpages
