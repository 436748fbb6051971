#include "agent/frm_nodescan.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QTimer>

#include "platform/data/code_page.h"
#include "platform/ui/message_box.h"

namespace agent {

namespace {

constexpr int kStopped = 1;
constexpr qint64 kRedrawMilliseconds = 100;
// A display on a host that does not answer can keep a connection attempt waiting for minutes.
constexpr int kDisplayProbeMilliseconds = 10000;

}  // namespace

class TfrmNodescan::WindowMessages : public MessageSink {
public:
    explicit WindowMessages(QWidget* form) : form_(form) {}

    void show(const Message& message) override {
        // A box owned by a minimised or hidden window would open out of sight with it.
        QWidget* parent = form_->isVisible() && !form_->isMinimized() ? form_ : nullptr;
        const ui::MsgType type =
            message.icon == MessageIcon::Stop ? ui::MsgType::Error : ui::MsgType::Information;
        ui::messageBox({type, QString::fromLocal8Bit(message.text), QString::fromLocal8Bit(message.title),
                        ui::mbOK, ui::mbOK},
                       parent);
    }

private:
    QWidget* form_;
};

namespace {

AgentSetup withWindow(AgentSetup setup, MessageSink* messages,
                      std::function<bool(const std::string&)> progress) {
    setup.messages = messages;
    setup.progress = std::move(progress);
    return setup;
}

}  // namespace

TfrmNodescan::TfrmNodescan(const AgentSetup& setup)
    : messages_(std::make_unique<WindowMessages>(this)),
      setup_(withWindow(setup, messages_.get(),
                        [this](const std::string& text) { return listingYields(text); })),
      run_(setup_) {
    setObjectName(QStringLiteral("frmNodescan"));
    setWindowTitle(QStringLiteral("Velkor Audit"));
    setAttribute(Qt::WA_QuitOnClose, false);  // the run's end, not the last window, ends the agent
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(grey);
    setAutoFillBackground(true);
    resize(340, 156);

    Label2 = new QLabel(QStringLiteral("Running Velkor Audit, Please wait..."), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont title(QStringLiteral("Arial"));
    title.setStyleHint(QFont::SansSerif);
    title.setPointSize(12);
    title.setBold(true);
    Label2->setFont(title);
    QPalette blue = Label2->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label2->setPalette(blue);
    Label2->move(16, 12);
    Label2->adjustSize();

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QPalette box = Label1->palette();
    box.setColor(QPalette::Window, Qt::black);
    box.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(box);
    Label1->setAutoFillBackground(true);
    Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label1->setLineWidth(1);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label1->setGeometry(16, 44, 308, 96);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1);
    connect(Timer1, &QTimer::timeout, this, [this] { timer1Timer(); });
}

TfrmNodescan::~TfrmNodescan() = default;

bool TfrmNodescan::load() {
    if (const auto ended = run_.startUp()) {
        end(*ended);
        return false;
    }
    if (run_.quiet()) {
        timer1Tag_ = QStringLiteral("Done");
        Timer1->stop();
        runAudit();
        return false;
    }
    Timer1->start();
    return true;
}

void TfrmNodescan::timer1Timer() {
    if (timer1Tag_ != QStringLiteral("First")) {
        return;
    }
    timer1Tag_ = QStringLiteral("Done");
    Timer1->stop();
    runAudit();
}

void TfrmNodescan::runAudit() {
    auditing_ = true;
    const int status = run_.audit();
    auditing_ = false;
    end(status);
}

bool TfrmNodescan::listingYields(const std::string& progressText) {
    QCoreApplication::processEvents();
    if (closed_) {
        return false;
    }
    if (!sinceRedraw_.isValid() || sinceRedraw_.elapsed() >= kRedrawMilliseconds) {
        QString text = data::decodeText(progressText, data::CodePage::Windows1252);
        // A deep directory is wider than the box: its middle goes, so that the drive and the
        // directory being searched both stay in sight.
        QStringList lines = text.split(QStringLiteral("\r\n"));
        const QFontMetrics metrics(Label1->font());
        const int width = Label1->contentsRect().width() - 2 * Label1->margin() - 4;
        for (QString& line : lines) {
            line = metrics.elidedText(line, Qt::ElideMiddle, width);
        }
        Label1->setText(lines.join(QLatin1Char('\n')));
        sinceRedraw_.start();
    }
    return true;
}

void TfrmNodescan::end(int status) {
    if (exitStatus_) {
        return;
    }
    exitStatus_ = status;
    Timer1->stop();
    if (ended) {
        ended(status);
    }
    // The unload handler: the audit has closed the engine's work areas already.
    if (!closed_) {
        closed_ = true;
        close();
    }
}

void TfrmNodescan::closeEvent(QCloseEvent* event) {
    closed_ = true;
    if (!auditing_ && !exitStatus_) {
        timer1Tag_ = QStringLiteral("Done");
        end(kStopped);  // closed before the audit began: nothing was written
    }
    // During the audit the listing sees closed_ at its next yield and the audit ends from there.
    event->accept();
}

bool displayCanBeOpened(int argc, char** argv) {
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // Qt's own complaint about the display is not the agent's message.
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            ::dup2(quiet, STDERR_FILENO);
            ::dup2(quiet, STDOUT_FILENO);
        }
        { QApplication probe(argc, argv); }
        ::_exit(0);
    }
    int status = 0;
    for (int waited = 0; waited < kDisplayProbeMilliseconds; waited += 10) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (done < 0) {
            return false;
        }
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

int runWithWindow(const AgentSetup& setup) {
    TfrmNodescan form(setup);
    if (!form.load()) {
        return form.exitStatus().value_or(kStopped);
    }
    QEventLoop loop;
    form.ended = [&loop](int) { loop.quit(); };
    form.showMinimized();
    while (!form.exitStatus()) {
        loop.exec();
    }
    return *form.exitStatus();
}

}  // namespace agent
