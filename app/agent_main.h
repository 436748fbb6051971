#pragma once
// The common main of the two agent programs: the agent directory is the one that holds the program
// file, the command line is the arguments joined by blanks. On a desktop the run has its window;
// without a display (a scheduled run), or with one that cannot be opened, it runs as a plain program
// with its messages on standard error.

#include <unistd.h>

#include <QApplication>
#include <string>
#include <vector>

#include "agent/agent_setup.h"
#include "agent/frm_nodescan.h"
#include "agent/system_services.h"

extern char** environ;

inline int agentMain(agent::Variant variant, int argc, char** argv) {
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    agent::SystemClock clock;
    agent::StderrMessageSink stderrMessages;
    if (ec) {
        stderrMessages.show(
            {"Unable to find the agent's own directory", "I/O Error", agent::MessageIcon::Stop});
        return 1;
    }
    agent::AgentSetup setup;
    setup.variant = variant;
    setup.agentDirectory = program.parent_path();
    for (int i = 1; i < argc; ++i) {
        setup.commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        setup.environment.emplace_back(*entry);
    }
    setup.clock = &clock;
    setup.messages = &stderrMessages;
    // A display that cannot be opened counts as none: the audit runs all the same.
    if (!agent::hasDisplay() || !agent::displayCanBeOpened(argc, argv)) {
        return agent::runAgent(setup);
    }
    QApplication app(argc, argv);
    return agent::runWithWindow(setup);
}
