#pragma once
#include "crt_rand.h"
#include "random_source.h"

// The programs' generator: the C runtime's never seeded rand on Windows, the
// same sequence from crt_rand elsewhere. Only a program's main makes one.
class program_rand final : public random_source {
public:
    int operator()() override;

private:
    crt_rand sequence;  // not used on Windows, where the runtime keeps the state
};
