// The captured-file editor on a fixture data directory: opening, editing and saving captures, failed
// saves, and the questions about unsaved changes when the editor or the window that owns it closes.

#include "tests/core/viewers_fixture.h"

#include <sys/resource.h>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTextEdit>
#include <csignal>

#include "core/file_editor.h"
#include "tests/support/scripted_messages.h"

namespace {

class FileEditorTest : public ViewerDirectory {
protected:
    void SetUp() override {
        ViewerDirectory::SetUp();
        main_.setCentralWidget(area_);
        owner_ = new QWidget;  // the workstation form that shows its captures
        ownerFrame_ = area_->addSubWindow(owner_);
        main_.show();
        ownerFrame_->show();
    }
    // The open editors, in the order they were opened.
    QList<TfrmFileEditor*> editors() const {
        QList<TfrmFileEditor*> found;
        for (QMdiSubWindow* sub : area_->subWindowList(QMdiArea::CreationOrder))
            if (auto* e = qobject_cast<TfrmFileEditor*>(sub->widget()))
                found << e;
        return found;
    }
    static void typeAtEnd(TfrmFileEditor* editor, const QString& text) {
        editor->RichEdit1->moveCursor(QTextCursor::End);
        editor->RichEdit1->insertPlainText(text);
    }
    static QMdiSubWindow* frameOf(QWidget* w) { return qobject_cast<QMdiSubWindow*>(w->parentWidget()); }
    // Lets deferred deletes happen.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QMainWindow main_;
    QMdiArea* area_ = new QMdiArea;
    QWidget* owner_ = nullptr;
    QMdiSubWindow* ownerFrame_ = nullptr;
};

TEST_F(FileEditorTest, OpensACaptureFoundInAnyLetterCaseAsAnMdiChild) {
    writeFile(QStringLiteral("Data/7.f3"), "DEVICE=HIMEM.SYS\r\nFILES=40\r\n");
    TfrmFileEditor* editor = ShowCapturedFile(owner_, 7, 3, QStringLiteral("C:\\CONFIG.SYS"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editors(), QList<TfrmFileEditor*>{editor});
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("C:\\CONFIG.SYS"));
    EXPECT_EQ(editor->RichEdit1->toPlainText(), QStringLiteral("DEVICE=HIMEM.SYS\nFILES=40\n"));
    EXPECT_FALSE(editor->modified());
    EXPECT_TRUE(editor->fileName().endsWith(QStringLiteral("Data/7.f3"))) << editor->fileName().toStdString();

    // Closing an unchanged capture asks nothing (any message would fail the test).
    frameOf(editor)->close();
    settle();
    EXPECT_TRUE(editors().isEmpty());
}

TEST_F(FileEditorTest, CapturesThatAreNotThereOpenNoWindow) {
    writeFile(QStringLiteral("Data/7.F1"), "x");
    struct Case {
        const char* what;
        qint64 number;
        int index;
    };
    for (const Case& c : {Case{"no such capture", 7, 2}, Case{"index past ten", 7, 11},
                          Case{"index zero", 7, 0}, Case{"negative number", -7, 1}}) {
        SCOPED_TRACE(c.what);
        ScriptedMessages messages;
        messages.expect(QStringLiteral("File not captured yet."));
        EXPECT_EQ(ShowCapturedFile(owner_, c.number, c.index, QStringLiteral("x")), nullptr);
        EXPECT_TRUE(messages.allAnswered());
    }
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("File not captured yet."));
        EXPECT_EQ(ShowCapturedFile(owner_, QStringLiteral("Data"), QStringLiteral("a directory")), nullptr);
    }
    EXPECT_TRUE(editors().isEmpty());

    // An empty capture opens an empty editor that closes without a question.
    writeFile(QStringLiteral("Data/7.F4"), "");
    TfrmFileEditor* editor =
        ShowCapturedFile(owner_, QStringLiteral(".\\DATA\\7.F4"), QStringLiteral("empty"));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->RichEdit1->toPlainText().isEmpty());
    EXPECT_FALSE(editor->modified());
    editor->Exit1Click();
    settle();
    EXPECT_TRUE(editors().isEmpty());
}

TEST_F(FileEditorTest, APlainTextCaptureIsSavedAsPlainText) {
    writeFile(QStringLiteral("Data/12.F1"), "@ECHO OFF\r\nPROMPT $P$G\r\n");
    TfrmFileEditor* editor = ShowCapturedFile(owner_, 12, 1, QStringLiteral("AUTOEXEC.BAT"));
    ASSERT_NE(editor, nullptr);
    typeAtEnd(editor, QStringLiteral("SET caf\u00E9=1\n"));
    EXPECT_TRUE(editor->modified());

    editor->Save1->trigger();
    EXPECT_FALSE(editor->modified());
    EXPECT_EQ(readFile(QStringLiteral("Data/12.F1")),
              QByteArray("@ECHO OFF\r\nPROMPT $P$G\r\nSET caf\xE9=1\r\n"));
    EXPECT_EQ(QDir(path(QStringLiteral("Data"))).entryList(QDir::Files), QStringList{QStringLiteral("12.F1")})
        << "the save leaves no other file behind";
    editor->Exit1Click();  // saved: no question
    settle();

    // Opening it again shows the same text.
    editor = ShowCapturedFile(owner_, 12, 1, QStringLiteral("AUTOEXEC.BAT"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->RichEdit1->toPlainText(), QStringLiteral("@ECHO OFF\nPROMPT $P$G\nSET caf\u00E9=1\n"));
}

TEST_F(FileEditorTest, AnRtfCaptureIsSavedAsRtfAndReadsBackTheSame) {
    writeFile(QStringLiteral("Data/3.F2"),
              "{\\rtf1\\ansi{\\fonttbl{\\f0 MS Sans Serif;}}\\f0\\fs16 [windows]\\par load=\\par}");
    TfrmFileEditor* editor = ShowCapturedFile(owner_, 3, 2, QStringLiteral("WIN.INI"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->RichEdit1->toPlainText(), QStringLiteral("[windows]\nload=\n"));
    typeAtEnd(editor, QStringLiteral("run=C:\\X.EXE"));
    ASSERT_TRUE(editor->Save1Click());
    EXPECT_TRUE(readFile(QStringLiteral("Data/3.F2")).startsWith("{\\rtf1"));
    editor->Exit1Click();
    settle();
    editor = ShowCapturedFile(owner_, 3, 2, QStringLiteral("WIN.INI"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->RichEdit1->toPlainText(), QStringLiteral("[windows]\nload=\nrun=C:\\X.EXE"));
}

// Writing more than the process may write makes the save fail half way, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(FileEditorTest, AFailedSaveKeepsTheOldFileAndTheEdits) {
    const QByteArray original("FILES=40\r\nBUFFERS=20\r\n");
    writeFile(QStringLiteral("Data/5.F1"), original);
    TfrmFileEditor* editor = ShowCapturedFile(owner_, 5, 1, QStringLiteral("CONFIG.SYS"));
    ASSERT_NE(editor, nullptr);
    typeAtEnd(editor, QString(8000, QLatin1Char('x')));
    {
        FileSizeLimit limit(1024);
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Cannot save"));
        EXPECT_FALSE(editor->Save1Click());
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_TRUE(editor->modified());
    EXPECT_EQ(readFile(QStringLiteral("Data/5.F1")), original);
    EXPECT_EQ(QDir(path(QStringLiteral("Data"))).entryList(QDir::Files), QStringList{QStringLiteral("5.F1")});

    // Answering Yes on close with a save that fails keeps the window and the edits.
    {
        FileSizeLimit limit(1024);
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Do you wish to save changes?"), ui::mbYes)
            .expect(QStringLiteral("Cannot save"));
        EXPECT_FALSE(frameOf(editor)->close());
    }
    settle();
    ASSERT_EQ(editors(), QList<TfrmFileEditor*>{editor});
    EXPECT_TRUE(editor->modified());
    EXPECT_EQ(readFile(QStringLiteral("Data/5.F1")), original);

    // Once the disk takes it, the save goes through.
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Do you wish to save changes?"), ui::mbYes);
    EXPECT_TRUE(frameOf(editor)->close());
    settle();
    EXPECT_TRUE(editors().isEmpty());
    EXPECT_EQ(readFile(QStringLiteral("Data/5.F1")).size(), original.size() + 8000);
}

TEST_F(FileEditorTest, ClosingAsksAboutUnsavedChanges) {
    writeFile(QStringLiteral("Data/9.F1"), "old\n");
    TfrmFileEditor* editor = ShowCapturedFile(owner_, 9, 1, QStringLiteral("X"));
    ASSERT_NE(editor, nullptr);
    typeAtEnd(editor, QStringLiteral("new\n"));
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Do you wish to save changes?"), ui::mbCancel);
        editor->Exit1Click();
    }
    settle();
    ASSERT_EQ(editors(), QList<TfrmFileEditor*>{editor}) << "Cancel keeps the editor";
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Do you wish to save changes?"), ui::mbNo);
        editor->Exit1Click();
    }
    settle();
    EXPECT_TRUE(editors().isEmpty());
    EXPECT_EQ(readFile(QStringLiteral("Data/9.F1")), QByteArray("old\n")) << "No discards the edits";

    editor = ShowCapturedFile(owner_, 9, 1, QStringLiteral("X"));
    ASSERT_NE(editor, nullptr);
    typeAtEnd(editor, QStringLiteral("new\n"));
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Do you wish to save changes?"), ui::mbYes);
        editor->Exit1Click();
    }
    settle();
    EXPECT_TRUE(editors().isEmpty());
    EXPECT_EQ(readFile(QStringLiteral("Data/9.F1")), QByteArray("old\nnew\n")) << "Yes saves";
}

TEST_F(FileEditorTest, ClosingTheOwningWindowAsksBeforeTheEditorGoes) {
    writeFile(QStringLiteral("Data/4.F1"), "old\n");
    TfrmFileEditor* editor = ShowCapturedFile(owner_, 4, 1, QStringLiteral("X"));
    ASSERT_NE(editor, nullptr);
    typeAtEnd(editor, QStringLiteral("new\n"));

    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Do you wish to save changes?"), ui::mbCancel);
        EXPECT_FALSE(ownerFrame_->close()) << "Cancel keeps the owner open too";
    }
    settle();
    EXPECT_EQ(area_->subWindowList().size(), 2);
    EXPECT_TRUE(editor->modified());

    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Do you wish to save changes?"), ui::mbYes);
        EXPECT_TRUE(ownerFrame_->close());
    }
    settle();
    EXPECT_TRUE(editors().isEmpty()) << "the editor goes with its owner";
    EXPECT_EQ(readFile(QStringLiteral("Data/4.F1")), QByteArray("old\nnew\n"));
}

TEST_F(FileEditorTest, ClosingTheMainWindowAsksAndCancelKeepsTheProgramRunning) {
    writeFile(QStringLiteral("Data/4.F1"), "old\n");
    TfrmFileEditor* editor = ShowCapturedFile(&main_, 4, 1, QStringLiteral("X"));
    ASSERT_NE(editor, nullptr);
    typeAtEnd(editor, QStringLiteral("new\n"));
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Do you wish to save changes?"), ui::mbCancel);
        EXPECT_FALSE(main_.close());
    }
    EXPECT_TRUE(main_.isVisible());
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Do you wish to save changes?"), ui::mbNo);
        EXPECT_TRUE(main_.close());
    }
    settle();
    EXPECT_TRUE(editors().isEmpty());
    EXPECT_EQ(readFile(QStringLiteral("Data/4.F1")), QByteArray("old\n"));
}

TEST_F(FileEditorTest, AnOwnerDeletedWithoutClosingLeavesUnsavedEditsOpen) {
    writeFile(QStringLiteral("Data/4.F1"), "old\n");
    writeFile(QStringLiteral("Data/4.F2"), "other\n");
    TfrmFileEditor* changed = ShowCapturedFile(owner_, 4, 1, QStringLiteral("changed"));
    TfrmFileEditor* unchanged = ShowCapturedFile(owner_, 4, 2, QStringLiteral("unchanged"));
    ASSERT_TRUE(changed && unchanged);
    typeAtEnd(changed, QStringLiteral("new\n"));
    delete ownerFrame_;
    settle();
    EXPECT_EQ(editors(), QList<TfrmFileEditor*>{changed});
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Do you wish to save changes?"), ui::mbNo);
    changed->Exit1Click();
}

}  // namespace
