// The report catalogue with the real designer program (crw32.exe, started offscreen and driven by a
// command file): New registers the report the designer saved and prints it; Design opens the row's
// report, and what the designer saved is what the catalogue prints next.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include "core/new_data_directory.h"
#include "core/settings_file.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "reports/report_notebook.h"
#include "tests/support/scripted_messages.h"

namespace {

class DesignerProgram : public ::testing::Test {
protected:
    void SetUp() override {
        xbase::CdxIndexSet::registerFactory();
        xbase::setDeleted(true);
        xbase::setExact(true);
        dataDir_ = QDir(root_.path()).filePath(QStringLiteral("data"));
        core::NewDataDirectoryOptions options;
        options.administrator.login = QStringLiteral("ADMIN");
        options.administrator.password = QStringLiteral("secret");
        core::createDataDirectory(dataDir_.toStdString(), options);
        auto tasks = xbase::Table::open(QDir(dataDir_).filePath(QStringLiteral("TASKS.DBF")).toStdString());
        core::appendRecord(*tasks, {{"WO_NUM", "7"}, {"TYPE", "PRINTER"}, {"CHARGE", "12.50"}});
        core::appendRecord(*tasks, {{"WO_NUM", "8"}, {"TYPE", "PRINTER"}, {"CHARGE", "30.00"}});
        // The catalogue tells the designer's new report by its file time: the shipped ones are older.
        for (const QString& name : QDir(dataDir_).entryList({QStringLiteral("*.rpt")}, QDir::Files)) {
            QFile f(QDir(dataDir_).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        }
        previous_ = QDir::currentPath();
        QDir::setCurrent(dataDir_);
        settingsPath_ = QDir(windows_.path()).filePath(QStringLiteral("vkwin.ini"));
        core::SettingsFile(settingsPath_.toStdString())
            .setReportDesignerDirectory(QStringLiteral(VK_DESIGNER_DIR));
    }
    void TearDown() override {
        QDir::setCurrent(previous_);
        qunsetenv("VK_DESIGNER_SCRIPT");
    }

    void script(const QString& text) {
        const QString path = QDir(root_.path()).filePath(QStringLiteral("script.txt"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        qputenv("VK_DESIGNER_SCRIPT", path.toUtf8());
    }
    std::unique_ptr<TfrmReportNotebook> open() {
        auto form = std::make_unique<TfrmReportNotebook>(nullptr);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->SettingsPath = settingsPath_;
        form->choosePrinter = [this](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf());
            return true;
        };
        form->show();
        return form;
    }
    QString pdf() const { return QDir(out_.path()).filePath(QStringLiteral("out.pdf")); }
    QString printed() {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf(), QStringLiteral("-")});
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // REPORT|DESCRIPT of the custom rows.
    QStringList customRows() {
        QStringList out;
        data::TTable t;
        t.setDatabaseName(dataDir_);
        t.setTableName(QStringLiteral("Reports.dbf"));
        t.open();
        for (t.first(); !t.eof(); t.next())
            if (t.fieldByName(QStringLiteral("TYPE"))->asString().trimmed() == QStringLiteral("C"))
                out << t.fieldByName(QStringLiteral("REPORT"))->asString().trimmed() + QLatin1Char('|') +
                           t.fieldByName(QStringLiteral("DESCRIPT"))->asString().trimmed();
        return out;
    }

    QTemporaryDir root_, windows_, out_;
    QString dataDir_, previous_, settingsPath_;
};

TEST_F(DesignerProgram, NewRegistersWhatTheDesignerSavedAndPrintsIt) {
    script(
        QStringLiteral("title Printer charges\n"
                       "table Tasks\n"
                       "group {Tasks.TYPE}\n"
                       "object page-header special-title 0 0 200 14\n"
                       "object group-header-1 field 0 0 120 14 {Tasks.TYPE}\n"
                       "object details field 0 0 60 14 {Tasks.WO_NUM}\n"
                       "object group-footer-1 sum 100 0 80 14 {Tasks.CHARGE}\n"
                       "save-as CHARGES.rpt\n"));
    auto form = open();
    form->askText = [](const QString& caption, const QString&, QString& value) {
        EXPECT_EQ(caption, QStringLiteral("Create Report"));
        value = QStringLiteral("Charges by type");
        return true;
    };
    form->btnNewClick();
    ASSERT_TRUE(QFile::exists(QDir(dataDir_).filePath(QStringLiteral("CHARGES.rpt"))));
    EXPECT_EQ(customRows(), QStringList{QStringLiteral("CHARGES|Charges by type")});
    form->btnPrintClick();
    const QString text = printed();
    for (const char* s : {"Charges by type", "PRINTER", "42.50"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(s))) << s << "\n" << text.toStdString();
    EXPECT_EQ(QDir::currentPath(), QDir(dataDir_).absolutePath());
}

TEST_F(DesignerProgram, DesignOpensTheRowsReportAndTheCatalogueThenPrintsTheSavedOne) {
    // A custom copy of a shipped list, then changed in the designer.
    auto form = open();
    form->setModuleIndex(0);  // Inventory: the shipped workstation list
    form->askText = [](const QString&, const QString&, QString& value) {
        value = QStringLiteral("My list");
        return true;
    };
    form->btnCopyClick();
    ASSERT_EQ(customRows(), QStringList{QStringLiteral("R500|My list")});
    script(
        QStringLiteral("section report-header 20\n"
                       "object report-header text 0 0 200 14 Checked by the designer\n"
                       "save\n"));
    ASSERT_TRUE(form->StartReportDesigner());
    ASSERT_TRUE(form->designerProcess());
    QProcess* designer = form->designerProcess();
    ASSERT_TRUE(designer->waitForFinished(60000));
    EXPECT_EQ(designer->exitCode(), 0) << designer->readAllStandardError().toStdString();
    form->btnPrintClick();
    EXPECT_TRUE(printed().contains(QStringLiteral("Checked by the designer")));
}

}  // namespace
