#pragma once
// The captured-file editor: an MDI child window that shows a file an audit copied from a workstation
// as text and lets the user edit and save it. The file keeps its format: a text file is saved as a text
// file in its encoding and line ends, an RTF document as RTF. Saving writes a new file beside the old
// one and renames it into place, so a failed save leaves the old file whole and the edits in the window.
//
// Unsaved edits are never dropped without asking: closing the editor, or closing the window that owns
// it, asks "Do you wish to save changes?" (Yes saves, No discards, Cancel keeps both windows open).

#include <QString>
#include <QWidget>

#include "core/captured_text.h"

class QAction;
class QMenu;
class QTextEdit;

class TfrmFileEditor : public QWidget {
    Q_OBJECT
public:
    explicit TfrmFileEditor(QWidget* parent = nullptr);

    // Remembers the file name, shows the file and clears the modified flag. False, with the error of
    // the file system shown, when the file cannot be read.
    bool LoadFile(const QString& fileName);
    // Writes the text back to the remembered file. False, with the error shown and the modified flag
    // still set, when it cannot be written.
    bool Save1Click();
    void Exit1Click() { closeWindow(); }
    // Closes the editor (and its MDI frame), asking about unsaved changes.
    void closeWindow();

    QString fileName() const { return fileName_; }
    bool modified() const { return modified_; }
    const core::CapturedFormat& format() const { return format_; }

    // Asks about unsaved changes; true when the editor may close. The main window asks it before it
    // closes any window (core/close_query.h).
    Q_INVOKABLE bool closeQuery();
    // The editor belongs to `owner`: closing the owner asks about unsaved changes first (Cancel stops
    // the owner's closing) and then closes the editor; when the owner goes away, an editor without
    // unsaved changes closes with it and one with changes stays open.
    void setOwnerWindow(QWidget* owner);

    QTextEdit* RichEdit1;
    QMenu* File1;
    QAction* Save1;
    QAction* Exit1;
    QMenu* Edit1;
    QAction* Cut1;
    QAction* Copy1;
    QAction* Paste1;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString fileName_;
    core::CapturedFormat format_;
    bool modified_ = false;
    bool loading_ = false;
    bool answered_ = false;  // the owner's closing already settled the unsaved changes
};

// When the file exists (found without regard to case): opens an editor on it as an MDI child of the
// owner's main window, with `title` as its caption, and returns it. Otherwise shows "File not captured
// yet." and returns nullptr.
TfrmFileEditor* ShowCapturedFile(QWidget* owner, const QString& fileName, const QString& title);

// The same for captured file `index` (1 .. 10) of workstation `wsNum` in the `data` subdirectory of the
// current directory. A number or index that gives no plain file name counts as not captured.
TfrmFileEditor* ShowCapturedFile(QWidget* owner, qint64 wsNum, int index, const QString& title);
