#pragma once
// frmNodescan, the agents' window: a small grey box that starts minimised, with a fixed title line
// (Label2) and the program listing's progress text (Label1). Its load handler is the agent's start-up;
// with QUIET it runs the audit there, before the window is shown, otherwise Timer1's first tick does.
//
// One thread: while the audit runs the window takes its events only where the listing yields, and
// redraws the progress text at most every 100 ms so that a large disk is listed as fast as without it.
// Closing the window during the audit stops the listing at its next yield; the audit then puts no
// result in place (the last one stays as it was), and the run ends with 1.
// Messages are the window's message boxes (ui::messageBox).

#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "agent/agent_run.h"
#include "agent/agent_setup.h"

class QLabel;
class QTimer;

namespace agent {

class TfrmNodescan : public QWidget {
public:
    // The setup's messages and progress are replaced by the window's own.
    explicit TfrmNodescan(const AgentSetup& setup);
    ~TfrmNodescan() override;

    // The load handler. True when the run goes on: Timer1 runs and the caller shows the window. False
    // when it has ended already (start-up ended it, or QUIET ran the audit) and exitStatus() is set.
    bool load();
    // Set once the run has ended.
    std::optional<int> exitStatus() const { return exitStatus_; }
    // Told the exit status when the run ends; may be empty.
    std::function<void(int status)> ended;

    QLabel* Label1;
    QLabel* Label2;
    QTimer* Timer1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class WindowMessages;

    void timer1Timer();
    void runAudit();
    bool listingYields(const std::string& progressText);
    void end(int status);

    std::unique_ptr<WindowMessages> messages_;
    AgentSetup setup_;
    AgentRun run_;
    QString timer1Tag_ = QStringLiteral("First");
    bool auditing_ = false;
    bool closed_ = false;
    QElapsedTimer sinceRedraw_;  // invalid until the first progress text is shown
    std::optional<int> exitStatus_;
};

// Whether Qt can open the display the environment names. A display that cannot be used (a DISPLAY
// left over from a session that has gone, WAYLAND_DISPLAY where Qt has no plugin for it) makes Qt end
// the process when the application object is made; a child process makes one first and tells.
// Call before any QApplication exists; false when the child does not answer within a few seconds.
bool displayCanBeOpened(int argc, char** argv);

// Runs an agent with its window on the application's event loop and gives the exit status. Needs a
// QApplication; the window is never shown when the load handler ends the run.
int runWithWindow(const AgentSetup& setup);

}  // namespace agent
