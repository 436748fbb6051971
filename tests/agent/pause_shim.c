/* Loaded into an agent by LD_PRELOAD in tests that stop an audit at a known point: the first time the
 * program opens the directory VK_TEST_PAUSE_AT names, it creates the file VK_TEST_PAUSE_REACHED and
 * waits until the file VK_TEST_PAUSE_UNTIL exists, then goes on. A test kills it while it waits, or
 * starts a second agent meanwhile. Everything else passes straight through. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int paused;

static void pauseAt(const char* path) {
    const char* at = getenv("VK_TEST_PAUSE_AT");
    const char* reached = getenv("VK_TEST_PAUSE_REACHED");
    const char* until = getenv("VK_TEST_PAUSE_UNTIL");
    if (paused || at == NULL || reached == NULL || until == NULL || path == NULL || strcmp(path, at) != 0) {
        return;
    }
    paused = 1;
    int (*realOpen)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    const int fd = realOpen(reached, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
    }
    const struct timespec pause = {0, 10 * 1000 * 1000};
    while (access(until, F_OK) != 0) {
        nanosleep(&pause, NULL);
    }
}

static mode_t modeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    pauseAt(path);
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    pauseAt(path);
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
    return real(path, flags, mode);
}

DIR* opendir(const char* path) {
    pauseAt(path);
    DIR* (*real)(const char*) = (DIR * (*)(const char*)) dlsym(RTLD_NEXT, "opendir");
    return real(path);
}

/* What fortified callers of open() with two arguments reach. */
int __open_2(const char* path, int flags) {
    pauseAt(path);
    int (*real)(const char*, int) = (int (*)(const char*, int))dlsym(RTLD_NEXT, "__open_2");
    return real(path, flags);
}

int __open64_2(const char* path, int flags) {
    pauseAt(path);
    int (*real)(const char*, int) = (int (*)(const char*, int))dlsym(RTLD_NEXT, "__open64_2");
    return real(path, flags);
}
