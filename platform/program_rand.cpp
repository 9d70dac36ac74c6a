/*
 * Picks the generator at compile time; neither branch seeds it.
 */
#include "program_rand.h"

#ifdef _WIN32
#include <cstdlib>
int program_rand::operator()() { return std::rand(); }
#else
int program_rand::operator()() { return sequence(); }
#endif
