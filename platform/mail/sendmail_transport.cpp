#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/mail/transports.h"

extern char** environ;

namespace mail {

namespace {

using Clock = std::chrono::steady_clock;

// Writes everything to a socket within the deadline; a reader that went away is a failure, not a
// signal that ends the program.
bool sendAll(int fd, const std::string& text, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
    return true;
}

// Waits for the child to end by the deadline; kills it when it does not. Returns the wait status,
// or -1 when it had to be killed.
int reap(pid_t pid, Clock::time_point deadline) {
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return -1;
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

DeliveryResult sendViaSendmail(const std::string& program, const Delivery& delivery,
                               std::chrono::milliseconds timeout) {
    DeliveryResult result;
    // The mail program takes a bare LF as the line end.
    std::string text;
    text.reserve(delivery.message.size());
    for (std::size_t i = 0; i < delivery.message.size(); ++i) {
        if (delivery.message[i] == '\r' && i + 1 < delivery.message.size() && delivery.message[i + 1] == '\n')
            continue;
        text += delivery.message[i];
    }

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        result.error = "Unable to start the mail program";
        return result;
    }
    std::vector<std::string> args = {program, "-i"};
    if (!delivery.from.empty()) {
        args.push_back("-f");
        args.push_back(delivery.from);
    }
    args.push_back("--");
    for (const std::string& rcpt : delivery.recipients)
        args.push_back(rcpt);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (spawned != 0) {
        ::close(pair[0]);
        result.error = "Unable to start " + program;
        return result;
    }

    const auto deadline = Clock::now() + timeout;
    const bool written = sendAll(pair[0], text, deadline);
    ::close(pair[0]);  // end of the message
    const int status = reap(pid, deadline);
    if (status < 0) {
        result.error = program + " did not finish in time";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.error = program + " refused the message";
    } else if (!written) {
        result.error = program + " did not take the whole message";
    } else {
        result.ok = true;
    }
    return result;
}

}  // namespace mail
