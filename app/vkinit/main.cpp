// vkinit DIR --login NAME [--name TEXT] (--password-file FILE | password typed at the terminal) [--demo]
// Writes a new data directory with one administrator.

#include <termios.h>
#include <unistd.h>

#include <QString>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "core/new_data_directory.h"

namespace {

constexpr const char* kUsage =
    "usage: vkinit DIR --login NAME [--name TEXT] [--password-file FILE] [--demo]\n"
    "  Writes a new data directory in DIR with one administrator whose login ID is NAME.\n"
    "  The password is read from the first line of FILE, or typed at the terminal without echo.\n"
    "  --name   the administrator's name (default \"Administrator\")\n"
    "  --demo   add sample workstations, staff and work orders\n";

struct Arguments {
    std::string directory, login, name = "Administrator", passwordFile;
    bool demo = false;
};

std::optional<Arguments> parse(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--login" || arg == "--name" || arg == "--password-file") {
            const char* value = next();
            if (!value)
                return std::nullopt;
            (arg == "--login" ? a.login : arg == "--name" ? a.name : a.passwordFile) = value;
        } else if (arg == "--demo") {
            a.demo = true;
        } else if (!arg.empty() && arg[0] != '-' && a.directory.empty()) {
            a.directory = arg;
        } else {
            return std::nullopt;
        }
    }
    if (a.directory.empty() || a.login.empty())
        return std::nullopt;
    return a;
}

std::string withoutLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::optional<std::string> passwordFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "vkinit: cannot read the password file " << path << "\n";
        return std::nullopt;
    }
    std::string line;
    std::getline(in, line);
    return withoutLineEnd(line);
}

// Reads one line from the terminal with echo switched off; the echo comes back whatever happens.
std::optional<std::string> readHidden(FILE* tty, const char* prompt) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios saved{};
    const int fd = fileno(tty);
    if (tcgetattr(fd, &saved) != 0)
        return std::nullopt;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fd, TCSAFLUSH, &quiet);
    char buffer[512];
    const bool read = std::fgets(buffer, sizeof buffer, tty) != nullptr;
    tcsetattr(fd, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
    if (!read)
        return std::nullopt;
    return withoutLineEnd(buffer);
}

std::optional<std::string> passwordFromTerminal() {
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty || !isatty(fileno(tty))) {
        if (tty)
            std::fclose(tty);
        std::cerr << "vkinit: no terminal to read the password from; give --password-file FILE\n";
        return std::nullopt;
    }
    auto first = readHidden(tty, "Administrator's password: ");
    auto second = first ? readHidden(tty, "The same password again: ") : std::nullopt;
    std::fclose(tty);
    if (!first || !second)
        return std::nullopt;
    if (*first != *second) {
        std::cerr << "vkinit: the two passwords differ\n";
        return std::nullopt;
    }
    return first;
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = parse(argc, argv);
    if (!args) {
        std::cerr << kUsage;
        return 2;
    }
    const auto password =
        args->passwordFile.empty() ? passwordFromTerminal() : passwordFromFile(args->passwordFile);
    if (!password)
        return 1;

    core::NewDataDirectoryOptions options;
    options.administrator.login = QString::fromUtf8(args->login);
    options.administrator.name = QString::fromUtf8(args->name);
    options.administrator.password = QString::fromUtf8(*password);
    options.demo = args->demo;
    try {
        core::createDataDirectory(args->directory, options);
    } catch (const std::exception& e) {
        std::cerr << "vkinit: " << e.what() << "\n";
        return 1;
    }
    std::cout << "A new data directory is ready in " << args->directory << " (administrator " << args->login
              << ").\n";
    return 0;
}
