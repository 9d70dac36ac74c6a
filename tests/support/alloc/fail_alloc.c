// A preloaded library (LD_PRELOAD) that makes memory run out in the process
// it is loaded into, at a chosen allocation, for the capture tool's tests:
//
//   FAIL_ALLOC_AT=N      the Nth allocation (malloc, calloc, realloc and the
//                        aligned ones, counted from the process's start)
//                        fails, and so does every one after it until the
//                        process gives back a block of at least 64 KiB: a
//                        memory that ran out until some was freed
//   FAIL_ALLOC_COUNT=F   nothing fails; the allocations made are written
//                        to the file F at exit
//
// Only the process that loaded it counts: a child (ffmpeg, or the child
// between fork and exec) allocates as it would, and the variable is taken
// out of the environment so that what the process starts does not load it.
#define _GNU_SOURCE
#include <errno.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void *__libc_malloc(size_t);
extern void *__libc_calloc(size_t, size_t);
extern void *__libc_realloc(void *, size_t);
extern void *__libc_memalign(size_t, size_t);
extern void __libc_free(void *);

static pid_t owner;
static unsigned long fail_at;     // 0: none
static unsigned long count;
static int failing;               // between the Nth allocation and a relief
static int failed_once;
static char count_file[4096];
static const size_t relief_bytes = 64 << 10;

__attribute__((constructor)) static void start(void) {
    owner = getpid();
    const char *at = getenv("FAIL_ALLOC_AT");
    if (at) fail_at = strtoul(at, NULL, 10);
    const char *file = getenv("FAIL_ALLOC_COUNT");
    if (file) snprintf(count_file, sizeof count_file, "%s", file);
    unsetenv("LD_PRELOAD");
}

__attribute__((destructor)) static void end(void) {
    if (!count_file[0] || getpid() != owner) return;
    FILE *out = fopen(count_file, "w");
    if (out) {
        fprintf(out, "%lu\n", __atomic_load_n(&count, __ATOMIC_RELAXED));
        fclose(out);
    }
}

// Whether this allocation fails.
static int fails(void) {
    if (owner == 0 || getpid() != owner) return 0;
    const unsigned long n = __atomic_add_fetch(&count, 1, __ATOMIC_RELAXED);
    if (fail_at == 0) return 0;
    if (n == fail_at && !__atomic_exchange_n(&failed_once, 1, __ATOMIC_RELAXED))
        __atomic_store_n(&failing, 1, __ATOMIC_RELAXED);
    if (__atomic_load_n(&failing, __ATOMIC_RELAXED)) {
        errno = ENOMEM;
        return 1;
    }
    return 0;
}

void *malloc(size_t size) { return fails() ? NULL : __libc_malloc(size); }
void *calloc(size_t n, size_t size) { return fails() ? NULL : __libc_calloc(n, size); }
void *realloc(void *p, size_t size) { return fails() ? NULL : __libc_realloc(p, size); }
void *memalign(size_t align, size_t size) { return fails() ? NULL : __libc_memalign(align, size); }
void *aligned_alloc(size_t align, size_t size) { return fails() ? NULL : __libc_memalign(align, size); }
void *valloc(size_t size) { return fails() ? NULL : __libc_memalign((size_t)sysconf(_SC_PAGESIZE), size); }
int posix_memalign(void **out, size_t align, size_t size) {
    if (fails()) return ENOMEM;
    void *p = __libc_memalign(align, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void free(void *p) {
    if (p && malloc_usable_size(p) >= relief_bytes) __atomic_store_n(&failing, 0, __ATOMIC_RELAXED);
    __libc_free(p);
}
