#include "core/file_editor.h"

#include "core/close_query.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/audit_file_names.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_box.h"
#include "platform/xbase/file_names.h"

namespace {

const char* const kNotCaptured = "File not captured yet.";
const char* const kSaveChanges = "Do you wish to save changes?";

// The MDI area the owner lives in, else the one of the program's main window.
QMdiArea* mdiAreaFor(QWidget* owner) {
    for (QWidget* w = owner; w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QMdiArea*>(w))
            return area;
        if (auto* main = qobject_cast<QMainWindow*>(w))
            if (auto* area = qobject_cast<QMdiArea*>(main->centralWidget()))
                return area;
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(top))
            if (auto* area = qobject_cast<QMdiArea*>(main->centralWidget()))
                return area;
    return nullptr;
}

}  // namespace

TfrmFileEditor::TfrmFileEditor(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmFileEditor"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(435, 300);

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setAcceptRichText(false);  // captures are text; pasted formatting is dropped
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit1->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    QPalette palette = RichEdit1->palette();
    palette.setColor(QPalette::Text, Qt::black);
    RichEdit1->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RichEdit1);

    File1 = new QMenu(QStringLiteral("&File"), this);
    Save1 = File1->addAction(QStringLiteral("&Save"), this, [this] { Save1Click(); });
    Save1->setObjectName(QStringLiteral("Save1"));
    Exit1 = File1->addAction(QStringLiteral("&Close"), this, [this] { Exit1Click(); });
    Exit1->setObjectName(QStringLiteral("Exit1"));
    Edit1 = new QMenu(QStringLiteral("&Edit"), this);
    Cut1 = Edit1->addAction(QStringLiteral("&Cut"), RichEdit1, &QTextEdit::cut);
    Copy1 = Edit1->addAction(QStringLiteral("&Copy"), RichEdit1, &QTextEdit::copy);
    Paste1 = Edit1->addAction(QStringLiteral("&Paste"), RichEdit1, &QTextEdit::paste);
    ui::MdiHost::setChildMenus(this, {{ui::mgFile, File1}, {ui::mgEdit, Edit1}});

    connect(RichEdit1, &QTextEdit::textChanged, this, [this] {
        if (!loading_)
            modified_ = true;
    });
}

bool TfrmFileEditor::LoadFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ui::showError(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, file.errorString()), {}, this);
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        ui::showError(QStringLiteral("Cannot read \"%1\": %2").arg(fileName, file.errorString()), {}, this);
        return false;
    }
    const core::CapturedText captured = core::decodeCaptured(bytes);
    fileName_ = fileName;
    format_ = captured.format;
    loading_ = true;
    RichEdit1->setPlainText(captured.text);
    loading_ = false;
    modified_ = false;
    return true;
}

bool TfrmFileEditor::Save1Click() {
    QSaveFile file(fileName_);
    const QByteArray bytes = core::encodeCaptured(RichEdit1->toPlainText(), format_);
    // Unbuffered, so that a write the disk refuses fails here and not in a flush the commit would miss.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                         file.write(bytes) == bytes.size() && file.commit();
    if (!written) {
        const QString error = file.errorString();
        file.cancelWriting();
        ui::showError(QStringLiteral("Cannot save \"%1\": %2").arg(fileName_, error), {}, this);
        return false;
    }
    modified_ = false;
    return true;
}

bool TfrmFileEditor::closeQuery() {
    if (!modified_ || answered_ || core::closeAnswered(this))
        return true;
    switch (ui::askConfirmation(QString::fromLatin1(kSaveChanges), ui::mbYes | ui::mbNo | ui::mbCancel, {},
                                this)) {
        case ui::mbYes:
            return Save1Click();  // a failed save keeps the window and its edits
        case ui::mbNo:
            return true;
        default:
            return false;
    }
}

void TfrmFileEditor::closeWindow() {
    // Inside an MDI area the frame is closed, which closes (and asks) the editor in turn.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

void TfrmFileEditor::closeEvent(QCloseEvent* event) {
    if (closeQuery())
        event->accept();
    else
        event->ignore();
}

void TfrmFileEditor::setOwnerWindow(QWidget* owner) {
    if (!owner)
        return;
    owner->installEventFilter(this);
    connect(owner, &QObject::destroyed, this, [this] {
        if (!modified_ || answered_)
            closeWindow();
    });
}

bool TfrmFileEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched->isWidgetType() && watched != this) {
        if (!closeQuery()) {
            event->ignore();
            return true;  // the owner stays open too
        }
        // Settled: the editor goes with its owner without asking again.
        answered_ = true;
        closeWindow();
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

TfrmFileEditor* ShowCapturedFile(QWidget* owner, const QString& fileName, const QString& title) {
    const QString path = QString::fromStdString(xbase::resolvePath(fileName.toStdString()).string());
    if (fileName.isEmpty() || !QFileInfo(path).isFile()) {
        ui::showInformation(QString::fromLatin1(kNotCaptured), {}, owner);
        return nullptr;
    }
    QMdiArea* area = mdiAreaFor(owner);
    auto* editor = new TfrmFileEditor(area ? nullptr : owner);
    if (!area) {
        // No MDI area to merge the menus into: a window of its own with its own menu bar.
        editor->setWindowFlag(Qt::Window);
        auto* bar = new QMenuBar(editor);
        bar->addMenu(editor->File1);
        bar->addMenu(editor->Edit1);
        editor->layout()->setMenuBar(bar);
    }
    editor->setWindowTitle(title);
    if (!editor->LoadFile(path)) {
        delete editor;
        return nullptr;
    }
    if (area) {
        QMdiSubWindow* sub = area->addSubWindow(editor);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->resize(435, 300);
        sub->show();
        area->setActiveSubWindow(sub);
    } else {
        editor->show();
    }
    editor->setOwnerWindow(owner);
    return editor;
}

TfrmFileEditor* ShowCapturedFile(QWidget* owner, qint64 wsNum, int index, const QString& title) {
    const std::optional<QString> name = core::capturedFileName(wsNum, index);
    const QString path = name ? core::auditDataFilePath(*name) : QString();
    if (path.isEmpty()) {
        ui::showInformation(QString::fromLatin1(kNotCaptured), {}, owner);
        return nullptr;
    }
    return ShowCapturedFile(owner, path, title);
}
