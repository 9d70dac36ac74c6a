#pragma once

// The process-wide, never seeded rand of the programs: the C runtime's rand on
// Windows, the same sequence from crt_rand elsewhere.
int program_rand();
