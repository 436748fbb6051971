#include "platform/serial/fd_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace serial {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, never negative.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// poll() for one event, restarted after signals; returns >0 ready, 0 time-out, <0 error.
int waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, remainingMs(deadline));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc > 0 && (p.revents & (POLLERR | POLLNVAL)))
            return -1;
        if (rc > 0 && !(p.revents & events) && (p.revents & POLLHUP))
            return -1;
        return rc;
    }
}

}  // namespace

WriteResult writeAll(int fd, const void* data, std::size_t size, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const auto* bytes = static_cast<const unsigned char*>(data);
    WriteResult result;
    while (result.written < size) {
        const ssize_t n = ::write(fd, bytes + result.written, size - result.written);
        if (n > 0) {
            result.written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            result.error = errno;
            return result;
        }
        const int ready = waitFor(fd, POLLOUT, deadline);
        if (ready < 0) {
            result.error = EIO;
            return result;
        }
        if (ready == 0)
            return result;  // time-out
    }
    result.complete = true;
    return result;
}

long readSome(int fd, void* data, std::size_t size, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n > 0)
            return static_cast<long>(n);
        if (n == 0)
            return -1;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        const int ready = waitFor(fd, POLLIN, deadline);
        if (ready < 0)
            return -1;
        if (ready == 0)
            return 0;
    }
}

}  // namespace serial
