#include "admin/frm_upgrade.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "admin/upgrade_run.h"
#include "platform/ui/gauge.h"
#include "platform/ui/message_box.h"

namespace admin {

namespace {

DirectoryChooser& chooserSlot() {
    static DirectoryChooser chooser;
    return chooser;
}

QString chooseDirectory(QWidget* parent, const QString& start) {
    if (const DirectoryChooser& chooser = chooserSlot())
        return chooser(parent, start);
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Previous Velkor Directory"), start);
}

QString withoutTrailingSeparator(QString path) {
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

}  // namespace

TfrmUpgrade::TfrmUpgrade(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      Label1(new QLabel(this)),
      Gauge1(new ui::TGauge(this)),
      directory_(QDir::currentPath().toStdString()) {
    setObjectName(QStringLiteral("frmUpgrade"));
    setWindowTitle(QStringLiteral("Upgrade From Previous Velkor Version"));
    // Nothing else of the program may be used while the tables are rewritten.
    setWindowModality(Qt::ApplicationModal);
    Label1->setObjectName(QStringLiteral("Label1"));
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Gauge1);
}

void TfrmUpgrade::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    resize(360, std::max(90, sizeHint().height()));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TfrmUpgrade::closeQuery() {
    if (!isVisible())
        return true;
    raise();
    activateWindow();
    return false;
}

void TfrmUpgrade::closeEvent(QCloseEvent* event) {
    // The window goes when the upgrade is over, never in the middle of it.
    event->ignore();
}

void TfrmUpgrade::keyPressEvent(QKeyEvent* event) {
    // Escape would close a dialog; there is nothing to cancel here.
    event->accept();
}

DirectoryChooser setUpgradeDirectoryChooser(DirectoryChooser chooser) {
    DirectoryChooser previous = std::move(chooserSlot());
    chooserSlot() = std::move(chooser);
    return previous;
}

QString upgradeProblemsText(const UpgradeReport& report) {
    if (report.problems.isEmpty())
        return {};
    return QStringLiteral(
               "The upgrade is complete, but the following could not be converted and were "
               "left as they were:\n") +
           report.problems.join(QLatin1Char('\n'));
}

QString upgradeClosingText(const UpgradeReport& report) {
    QStringList lines;
    if (!report.backupFolder.isEmpty())
        lines << QStringLiteral("The files the upgrade replaced were kept in %1").arg(report.backupFolder);
    if (report.unconvertible > 0)
        lines << QStringLiteral("%1 character(s) that the new tables cannot hold were stored as \"?\".")
                     .arg(report.unconvertible);
    return lines.join(QStringLiteral("\n\n"));
}

bool RunUpgrade(TfrmUpgrade& window) {
    const QString current = QString::fromStdString(window.dataDirectory().string());
    window.OldDir.clear();
    for (;;) {
        const QString chosen = chooseDirectory(&window, window.OldDir);
        // The dialog may have moved the current directory; the program lives in its data directory.
        QDir::setCurrent(current);
        if (chosen.isEmpty())
            return false;
        window.OldDir = withoutTrailingSeparator(chosen);
        const QString refusal = checkOldDirectory(window.dataDirectory(), window.OldDir.toStdString());
        if (refusal.isEmpty())
            break;
        ui::showWarning(refusal, {}, &window);
    }

    // The conversion runs on a thread of its own; each report is delivered to the window and waited
    // for, so the window repaints while no step of the conversion is entered again from its events.
    const auto onWindow = [&window](const std::function<void()>& show) {
        QMetaObject::invokeMethod(&window, show, Qt::BlockingQueuedConnection);
    };
    int maximum = 1, shown = -1;
    UpgradeCallbacks callbacks;
    callbacks.show = [&](const QString& text) {
        if (upgradeStepHook)
            upgradeStepHook(text);
        onWindow([&window, text] { window.Label1->setText(text); });
    };
    callbacks.gaugeRange = [&](int top) {
        maximum = std::max(top, 1);
        shown = 0;
        onWindow([&window, top] {
            window.Gauge1->setRange(0, top);
            window.Gauge1->setProgress(0);
        });
    };
    // A record does not wait for the window: the gauge moves a hundred times a step at most.
    callbacks.gauge = [&](int position) {
        if (position != maximum && (position - shown) * 100 < maximum)
            return;
        shown = position;
        onWindow([&window, position] { window.Gauge1->setProgress(position); });
    };
    callbacks.inUse = [&](const QString& table) {
        onWindow([&window, table] {
            ui::showWarning(table + QStringLiteral(" is currently in use"), {}, &window);
        });
    };
    UpgradeReport report;
    const std::filesystem::path data = window.dataDirectory();
    const std::filesystem::path old = window.OldDir.toStdString();
    std::unique_ptr<QThread> work(
        QThread::create([&] { report = upgradeDataDirectory(data, old, callbacks); }));
    // The window is application-modal: the user's input reaches no other window meanwhile.
    QEventLoop waiting;
    QObject::connect(work.get(), &QThread::finished, &waiting, &QEventLoop::quit);
    work->start();
    waiting.exec();
    work->wait();
    window.Label1->clear();
    if (!report.committed) {
        ui::showError(report.stopped, {}, &window);
        return false;
    }
    if (const QString problems = upgradeProblemsText(report); !problems.isEmpty())
        ui::showWarning(problems, {}, &window);
    if (const QString closing = upgradeClosingText(report); !closing.isEmpty())
        ui::showInformation(closing, {}, &window);
    return true;
}

bool UpgradeFromPreviousVersion(QWidget* owner) {
    auto window = std::make_unique<TfrmUpgrade>(owner);
    window->show();
    QCoreApplication::processEvents();
    return RunUpgrade(*window);
}

std::function<bool(QWidget* owner)> upgradeCommand() {
    return [](QWidget* owner) { return UpgradeFromPreviousVersion(owner); };
}

}  // namespace admin
