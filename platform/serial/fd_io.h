#pragma once
// Reading and writing a non-blocking descriptor within a time limit.

#include <chrono>
#include <cstddef>

namespace serial {

struct WriteResult {
    std::size_t written = 0;  // bytes the device accepted
    bool complete = false;    // all of them, within the time limit
    int error = 0;            // errno of a failed write, 0 on a time-out or success
};

// Writes all `size` bytes or gives up when `timeout` has passed; a partial write is not complete.
WriteResult writeAll(int fd, const void* data, std::size_t size, std::chrono::milliseconds timeout);

// Waits up to `timeout` for input and reads what is there (at most `size` bytes). Returns the
// number of bytes read: 0 when nothing came in time, -1 on an error or end of input.
long readSome(int fd, void* data, std::size_t size, std::chrono::milliseconds timeout);

}  // namespace serial
