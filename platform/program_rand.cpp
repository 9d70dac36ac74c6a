#include "program_rand.h"

#ifdef _WIN32
#include <cstdlib>
int program_rand() { return std::rand(); }
#else
#include "crt_rand.h"
int program_rand() {
    static crt_rand generator;
    return generator();
}
#endif
