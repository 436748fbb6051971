// The configuration notebook on a real data directory: every page's fields read and saved, a missing
// settings record, the background picture, the captured copies of a changed capture path, the report
// designer start, and the four records locked against a second process.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>

#include "admin/config_files.h"
#include "admin/frm_config.h"
#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "core/settings_file.h"
#include "core/settings_tables.h"
#include "platform/ui/db_controls.h"
#include "platform/xbase/table.h"
#include "tests/support/lock_holder_process.h"
#include "tests/support/scripted_messages.h"

namespace {

namespace fs = std::filesystem;
using admin::TfrmConfig;

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data_.isValid() && windows_.isValid());
        dir_ = fs::path(data_.path().toStdString());
        core::createDataDirectory(dir_, {{QStringLiteral("ADMIN"), QStringLiteral("secret")}, false});
        previous_ = QDir::currentPath();
        QDir::setCurrent(data_.path());
        previousWindir_ = qgetenv("VKWIN_WINDIR");
        qputenv("VKWIN_WINDIR", windows_.path().toLocal8Bit());
    }
    void TearDown() override {
        form_.reset();
        QDir::setCurrent(previous_);
        qputenv("VKWIN_WINDIR", previousWindir_);
    }

    // Opens the notebook with the outside world replaced: files chosen from `chosen_`, programs
    // recorded instead of started, vkwin.ini in the test's own Windows directory.
    TfrmConfig& open() {
        form_ = std::make_unique<TfrmConfig>();
        EXPECT_TRUE(form_->opened());
        form_->chooseFile = [this](const admin::FileRequest& request) {
            requests_.push_back(request);
            if (chosen_.empty())
                return QString();
            const QString next = chosen_.front();
            chosen_.erase(chosen_.begin());
            return next;
        };
        form_->startProgram = [this](const QString& program, const QStringList& arguments) {
            started_.push_back(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
            return true;
        };
        form_->settingsFile = [this] { return ini(); };
        return *form_;
    }
    core::SettingsFile ini() const {
        return core::SettingsFile(fs::path(windows_.path().toStdString()) / "vkwin.ini");
    }

    static void typeInto(QWidget* w, const QString& text) {
        w->setFocus();
        QTest::keyClicks(w, text);
    }
    static void replaceText(QLineEdit* w, const QString& text) {
        w->setFocus();
        w->selectAll();
        QTest::keyClicks(w, text);
    }

    QString stored(const char* table, const QString& field) const {
        data::TTable view;
        view.setDatabaseName(data_.path());
        view.setTableName(QString::fromLatin1(table));
        view.open();
        view.first();
        if (view.isEmpty())
            return QStringLiteral("<no record>");
        return view.fieldByName(field)->asString();
    }
    bool recordFree(const char* table) const {
        data::TTable other;
        other.setDatabaseName(data_.path());
        other.setTableName(QString::fromLatin1(table));
        other.open();
        other.first();
        if (other.isEmpty())
            return true;
        const bool free = other.tryEdit();
        if (free)
            other.cancel();
        return free;
    }

    QTemporaryDir data_, windows_;
    fs::path dir_;
    QString previous_;
    QByteArray previousWindir_;
    std::unique_ptr<TfrmConfig> form_;
    std::vector<QString> chosen_;
    std::vector<admin::FileRequest> requests_;
    std::vector<QString> started_;
};

// ---------------------------------------------------------------- fields

TEST_F(ConfigTest, EveryEditOfEveryPageIsSavedToItsTableAndReadBack) {
    TfrmConfig& f = open();
    struct Edit {
        ui::TDBEdit* edit;
        const char* table;
    };
    std::vector<Edit> edits;
    for (auto* e : f.dbeItem)
        edits.push_back({e, "USERFLDS.DBF"});
    for (auto* e : f.dbeWork)
        edits.push_back({e, "USERFLDS.DBF"});
    for (auto* e : f.dbePO)
        edits.push_back({e, "USERFLDS.DBF"});
    for (auto* e : f.dbeWO)
        edits.push_back({e, "USERFLDS.DBF"});
    for (auto* e : f.dbeShipTo)
        edits.push_back({e, "CONFIG.DBF"});
    for (auto* e : f.dbeBillTo)
        edits.push_back({e, "CONFIG.DBF"});
    for (auto* e : f.dbeKBaseName)
        edits.push_back({e, "CONFIG.DBF"});
    for (auto* e : f.dbeKBaseExe)
        edits.push_back({e, "CONFIG.DBF"});
    for (auto* e : f.dbeFile)
        edits.push_back({e, "AUDITCFG.DBF"});
    for (auto* e : f.dbeBeep)
        edits.push_back({e, "NCONFIG.DBF"});
    for (auto* e : f.dbeAlph)
        edits.push_back({e, "NCONFIG.DBF"});
    ASSERT_EQ(edits.size(), 6u + 6 + 8 + 10 + 4 + 4 + 3 + 3 + 10 + 6 + 5);

    std::vector<QString> typed;
    for (size_t i = 0; i < edits.size(); ++i) {
        ui::TDBEdit* e = edits[i].edit;
        for (int page = 0; page < f.PageControl1->count(); ++page)
            if (f.PageControl1->widget(page)->isAncestorOf(e))
                f.PageControl1->setCurrentIndex(page);
        // Fits the narrowest fields (one character) and still differs between neighbours.
        const QString value = QString::number(i % 10).repeated(std::max(1, std::min(e->field()->size(), 6)));
        replaceText(e, value);
        typed.push_back(value);
    }
    replaceText(f.dbeTaxRate, QStringLiteral("7.25"));
    for (auto* list : {f.dbcEmailType, f.dbcNetType, f.dbcPort, f.dbcBeepBaud, f.dbcAlphBaud}) {
        list->setCurrentIndex(1);
        emit list->activated(1);
    }
    f.btnOK->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);

    std::vector<QString> names;
    for (const Edit& e : edits)
        names.push_back(e.edit->dataField());
    for (size_t i = 0; i < edits.size(); ++i)
        EXPECT_EQ(stored(edits[i].table, names[i]), typed[i]) << names[i].toStdString();
    const core::GeneralSettings general = core::readGeneralSettings(dir_);
    EXPECT_DOUBLE_EQ(general.poTaxRate, 7.25);
    const core::NotificationSettings notify = core::readNotificationSettings(dir_);
    EXPECT_EQ(notify.emailType, QStringLiteral("VIM / cc:MAIL / NOTES"));
    EXPECT_EQ(notify.netType, QStringLiteral("Microsoft NT Server"));
    EXPECT_EQ(notify.port, QStringLiteral("COM2"));
    EXPECT_EQ(notify.beepBaud, QStringLiteral("600"));
    EXPECT_EQ(notify.alphaBaud, QStringLiteral("600"));
    // The record fields no control edits stay as they were.
    EXPECT_EQ(stored("CONFIG.DBF", QStringLiteral("NEWLOGIN")), QStringLiteral("False"));

    // A second opening shows what was saved.
    form_.reset();
    TfrmConfig& again = open();
    for (size_t i = 0; i < edits.size(); ++i) {
        ui::TDBEdit* e = nullptr;
        for (auto* w : again.findChildren<ui::TDBEdit*>())
            if (w->dataField() == names[i])
                e = w;
        ASSERT_NE(e, nullptr) << names[i].toStdString();
        EXPECT_EQ(e->text(), typed[i]) << names[i].toStdString();
    }
    EXPECT_EQ(again.dbeTaxRate->text(), QStringLiteral("7.25"));
    EXPECT_EQ(again.dbcPort->currentText(), QStringLiteral("COM2"));
}

TEST_F(ConfigTest, EveryCheckBoxIsSavedAsTrueOrFalse) {
    TfrmConfig& f = open();
    const std::pair<ui::TDBCheckBox*, bool> boxes[] = {
        {f.dbcbHistoryLog, true}, {f.dbcbNewLogin, true},  {f.dbcbPOAutoNum, true}, {f.dbcbPOOverdue, true},
        {f.dbCheckBoxPO, true},   {f.dbcbEditWONum, true}, {f.dbcbWOOverdue, true}, {f.DBCheckBoxWO, true}};
    for (const auto& [box, _] : boxes)
        box->click();
    f.btnOK->click();
    for (const auto& [box, on] : boxes)
        EXPECT_EQ(stored("CONFIG.DBF", box->dataField()),
                  on ? QStringLiteral("True") : QStringLiteral("False"))
            << box->dataField().toStdString();

    form_.reset();
    TfrmConfig& again = open();
    again.dbcbNewLogin->click();
    again.btnOK->click();
    EXPECT_EQ(stored("CONFIG.DBF", QStringLiteral("NEWLOGIN")), QStringLiteral("False"));
    EXPECT_EQ(stored("CONFIG.DBF", QStringLiteral("HISTORYLOG")), QStringLiteral("True"));
}

TEST_F(ConfigTest, OkPostsOnlyTheRecordsThatChanged) {
    for (bool changeUser : {false, true}) {
        TfrmConfig& f = open();
        int posts[4] = {};
        data::TTable* tables[] = {&f.tblConfig, &f.tblUser, &f.tblAuditCfg, &f.tblnotify};
        for (int i = 0; i < 4; ++i)
            tables[i]->BeforePost = [&posts, i](data::TTable&) { ++posts[i]; };
        if (changeUser)
            typeInto(f.dbeWork[4], QStringLiteral("Asset"));
        f.btnOK->click();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_EQ(posts[0], 0);
        EXPECT_EQ(posts[1], changeUser ? 1 : 0);
        EXPECT_EQ(posts[2], 0);
        EXPECT_EQ(posts[3], 0);
        form_.reset();
    }
    EXPECT_EQ(core::readUserFieldCaptions(dir_).work[4], QStringLiteral("ID #5Asset"));
}

TEST_F(ConfigTest, CancelAndTheCloseBoxLoseTheChangesAndReleaseEveryLock) {
    for (int way = 0; way < 2; ++way) {
        TfrmConfig& f = open();
        f.show();
        for (const char* table : {"CONFIG.DBF", "USERFLDS.DBF", "AUDITCFG.DBF", "NCONFIG.DBF"})
            EXPECT_FALSE(recordFree(table)) << table;
        typeInto(f.dbeShipTo[0], QStringLiteral("Lost"));
        if (way == 0)
            f.btnCancel->click();
        else
            f.close();
        EXPECT_EQ(f.result(), QDialog::Rejected);
        for (const char* table : {"CONFIG.DBF", "USERFLDS.DBF", "AUDITCFG.DBF", "NCONFIG.DBF"})
            EXPECT_TRUE(recordFree(table)) << table;
        EXPECT_EQ(core::readGeneralSettings(dir_).shipTo[0], QString());
        form_.reset();
    }
}

TEST_F(ConfigTest, AMissingSettingsRecordIsAddedOnlyWhenSomethingWasEntered) {
    core::createTable(dir_, core::tableSpec("CONFIG.DBF"));
    {
        TfrmConfig& f = open();
        f.btnOK->click();
        form_.reset();
    }
    EXPECT_EQ(xbase::Table::open((dir_ / "CONFIG.DBF").string())->physicalCount(), 0u);
    {
        TfrmConfig& f = open();
        typeInto(f.dbeShipTo[0], QStringLiteral("1 Main St"));
        f.dbcbHistoryLog->click();
        f.btnOK->click();
        form_.reset();
    }
    EXPECT_EQ(xbase::Table::open((dir_ / "CONFIG.DBF").string())->physicalCount(), 1u);
    EXPECT_EQ(core::readGeneralSettings(dir_).shipTo[0], QStringLiteral("1 Main St"));
    EXPECT_TRUE(core::readGeneralSettings(dir_).historyLog);
}

TEST_F(ConfigTest, AMissingSettingsTableIsReportedAndNothingStaysLocked) {
    fs::remove(dir_ / "AUDITCFG.DBF");
    ScriptedMessages messages;
    messages.expect(QStringLiteral("AUDITCFG"));
    admin::ShowConfiguration(nullptr);
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_TRUE(recordFree("CONFIG.DBF"));
    EXPECT_TRUE(recordFree("USERFLDS.DBF"));
}

// ---------------------------------------------------------------- locks

TEST_F(ConfigTest, ARecordHeldByAnotherProcessKeepsTheNotebookClosedAndLocksNothing) {
    for (const char* held : {"CONFIG.DBF", "AUDITCFG.DBF", "NCONFIG.DBF"}) {
        LockHolderProcess holder(QString::fromStdString((dir_ / held).string()), 1);
        ASSERT_TRUE(holder.holding());
        ScriptedMessages messages;
        messages.expect(QStringLiteral("File is currently in use. Please try later.."));
        // Were the notebook shown, this closes it and says so.
        bool shown = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                shown = true;
                modal->close();
            }
        });
        watch.start(50);
        admin::ShowConfiguration(nullptr);
        watch.stop();
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_FALSE(shown) << held;
        holder.release();
        for (const char* table : {"CONFIG.DBF", "USERFLDS.DBF", "AUDITCFG.DBF", "NCONFIG.DBF"})
            EXPECT_TRUE(recordFree(table)) << held << " held; " << table;
    }
}

// ---------------------------------------------------------------- captured copies

TEST_F(ConfigTest, AChangedCapturePathDeletesItsCopiesOnOkOnly) {
    struct Case {
        const char* name;
        QString newPath;  // empty: unchanged
        bool ok;
        bool copiesGone;
    } cases[] = {
        {"changed, OK", QStringLiteral("/etc/hosts"), true, true},
        {"letter case only, OK", QStringLiteral("/ETC/FSTAB"), true, true},
        {"changed, Cancel", QStringLiteral("/etc/hosts"), false, false},
        {"another path changed, OK", QString(), true, false},
    };
    for (const Case& c : cases) {
        TfrmConfig& setup = open();
        replaceText(setup.dbeFile[2], QStringLiteral("/etc/fstab"));
        replaceText(setup.dbeFile[0], QStringLiteral("/a"));
        setup.btnOK->click();
        form_.reset();

        const fs::path captured = dir_ / "data";
        for (const char* name : {"1.F3", "22.f3", "1.F30", "1.F13", "1.F1", "3.F33"})
            writeFile(captured / name, "copy");
        fs::create_directories(captured / "dir.F3");

        TfrmConfig& f = open();
        if (c.newPath.isEmpty())
            replaceText(f.dbeFile[0], QStringLiteral("/b"));
        else
            replaceText(f.dbeFile[2], c.newPath);
        if (c.ok)
            f.btnOK->click();
        else
            f.btnCancel->click();
        form_.reset();

        EXPECT_EQ(fs::exists(captured / "1.F3"), !c.copiesGone) << c.name;
        EXPECT_EQ(fs::exists(captured / "22.f3"), !c.copiesGone) << c.name;
        for (const char* name : {"1.F30", "1.F13", "3.F33"})
            EXPECT_TRUE(fs::exists(captured / name)) << c.name << " " << name;
        EXPECT_EQ(fs::exists(captured / "1.F1"), !(c.ok && c.newPath.isEmpty())) << c.name;
        EXPECT_TRUE(fs::is_directory(captured / "dir.F3")) << c.name;
        for (const auto& e : fs::directory_iterator(captured))
            fs::remove_all(e.path());
    }
}

// ---------------------------------------------------------------- background

TEST_F(ConfigTest, BackgroundIsSavedAsBitmapAndAnInvalidFileKeepsThePreviousOne) {
    const fs::path bitmap = dir_ / "pick.bmp";
    const fs::path icon = dir_ / "pick.ico";
    QImage blue(8, 6, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(QString::fromStdString(bitmap.string()), "BMP"));
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(icon.string()), "ICO"));
    writeFile(dir_ / "junk.bmp", "not a picture");

    TfrmConfig& f = open();
    struct Case {
        fs::path chosen;
        const char* message;
        QSize size;  // of back.bmp afterwards
    } cases[] = {
        {bitmap, "Please Restart Velkor to see new backgroud", {8, 6}},
        {icon, "Please Restart Velkor to see new backgroud", {16, 16}},
        {dir_ / "junk.bmp", "Invalid Background Image", {16, 16}},
        {dir_ / "missing.bmp", "Invalid Background Image", {16, 16}},
    };
    for (const Case& c : cases) {
        chosen_ = {QString::fromStdString(c.chosen.string())};
        ScriptedMessages messages;
        messages.expect(QString::fromLatin1(c.message));
        f.BitBtn1->click();
        EXPECT_TRUE(messages.allAnswered()) << c.chosen;
        QImageReader reader(QString::fromStdString((dir_ / "back.bmp").string()));
        EXPECT_EQ(reader.format(), QByteArray("bmp")) << c.chosen;
        EXPECT_EQ(reader.size(), c.size) << c.chosen;
    }
    // Cancelled: nothing happens.
    chosen_.clear();
    f.BitBtn1->click();
    int leftovers = 0;
    for (const auto& e : fs::directory_iterator(dir_))
        leftovers += e.path().filename().string().find("back.bmp") != std::string::npos &&
                     e.path().filename() != "back.bmp";
    EXPECT_EQ(leftovers, 0);
}

// ---------------------------------------------------------------- custom forms and the designer

TEST_F(ConfigTest, EditButtonsFollowTheirCustomFormBoxes) {
    TfrmConfig& f = open();
    f.show();
    EXPECT_FALSE(f.ButtonPO->isEnabled());
    EXPECT_FALSE(f.ButtonWO->isEnabled());
    f.dbCheckBoxPO->click();
    EXPECT_TRUE(f.ButtonPO->isEnabled());
    f.DBCheckBoxWO->click();
    EXPECT_TRUE(f.ButtonWO->isEnabled());
    f.dbCheckBoxPO->click();
    EXPECT_FALSE(f.ButtonPO->isEnabled());
    EXPECT_TRUE(f.ButtonWO->isEnabled());
    f.hide();
}

TEST_F(ConfigTest, PagesSetTheirCaptionAndFocus) {
    TfrmConfig& f = open();
    f.show();
    QWidget* focus[] = {f.dbcbHistoryLog, f.dbeItem[0], f.dbePO[0], f.dbeWO[0], f.dbeFile[0], f.dbcBeepBaud};
    const char* captions[] = {
        "Configure Velkor",           "Configure Velkor Inventory", "Configure Velkor Purchasing",
        "Configure Velkor Help Desk", "Configure Velkor Audit",     "Configure Velkor Notify"};
    for (int page : {1, 2, 3, 4, 5, 0}) {
        f.PageControl1->setCurrentIndex(page);
        EXPECT_EQ(f.windowTitle(), QString::fromLatin1(captions[page]));
        EXPECT_EQ(f.focusWidget(), focus[page]) << page;
    }
    f.hide();
}

TEST_F(ConfigTest, EditWoCopiesTheTemplateAndStartsTheDesignerWithoutAShell) {
    const fs::path designer = fs::path(windows_.path().toStdString()) / "designer dir";
    fs::create_directories(designer);
    writeFile(designer / "crw32.exe", "");
    writeFile(dir_ / "CRW.CRR", "crr");
    for (const char* name : {"WO.RPT", "CustomWO.RPT", "PO.RPT", "CustomPO.RPT"})
        fs::remove(dir_ / name);

    struct Case {
        const char* name;
        bool wo;
        bool templatePresent, copyPresent;
        QString crwdir;                      // in vkwin.ini before
        std::vector<ui::MsgButton> answers;  // to "Crystal Reports not found"
        bool chooses;                        // the file dialog picks the designer
        const char* message;                 // besides the question
        bool starts;
        QString crwdirAfter;
    } cases[] = {
        {"template missing", true, false, false, {}, {}, false, "File WO.RPT is missing", false, {}},
        {"PO template missing", false, false, false, {}, {}, false, "File PO.RPT is missing", false, {}},
        {"found at once",
         true,
         true,
         false,
         QString::fromStdString(designer.string()),
         {},
         false,
         nullptr,
         true,
         QString::fromStdString(designer.string())},
        {"copy kept",
         true,
         true,
         true,
         QString::fromStdString(designer.string()),
         {},
         false,
         nullptr,
         true,
         QString::fromStdString(designer.string())},
        {"located by the user",
         false,
         true,
         false,
         {},
         {ui::mbYes},
         true,
         nullptr,
         true,
         QString::fromStdString(designer.string()) + "/"},
        {"declined", true, true, false, {}, {ui::mbNo}, false, nullptr, false, {}},
        {"dialog cancelled", true, true, false, {}, {ui::mbYes}, false, nullptr, false, {}},
    };
    for (const Case& c : cases) {
        const std::string templ = c.wo ? "WO.RPT" : "PO.RPT";
        const std::string copy = c.wo ? "CustomWO.RPT" : "CustomPO.RPT";
        fs::remove(dir_ / templ);
        fs::remove(dir_ / copy);
        fs::remove(designer / "CRW.CRR");
        fs::remove(fs::path(windows_.path().toStdString()) / "vkwin.ini");
        if (c.templatePresent)
            writeFile(dir_ / templ, "template");
        if (c.copyPresent)
            writeFile(dir_ / copy, "edited copy");
        if (!c.crwdir.isEmpty())
            ini().setReportDesignerDirectory(c.crwdir);
        started_.clear();
        chosen_.clear();
        if (c.chooses)
            chosen_ = {QString::fromStdString((designer / "crw32.exe").string())};

        TfrmConfig& f = open();
        f.dbCheckBoxPO->click();
        f.DBCheckBoxWO->click();
        ScriptedMessages messages;
        if (c.message)
            messages.expect(QString::fromLatin1(c.message));
        for (ui::MsgButton answer : c.answers)
            messages.expect(QStringLiteral("Crystal Reports not found"), answer);
        (c.wo ? f.ButtonWO : f.ButtonPO)->click();
        EXPECT_TRUE(messages.allAnswered()) << c.name;

        if (c.templatePresent)
            EXPECT_EQ(readFile(dir_ / copy), c.copyPresent ? "edited copy" : "template") << c.name;
        else
            EXPECT_FALSE(fs::exists(dir_ / copy)) << c.name;
        ASSERT_EQ(started_.size(), c.starts ? 1u : 0u) << c.name;
        if (c.starts) {
            EXPECT_EQ(started_[0], QString::fromStdString((designer / "crw32.exe").string() + " " +
                                                          (dir_ / copy).string()))
                << c.name;
        }
        EXPECT_EQ(ini().reportDesignerDirectory(), c.crwdirAfter) << c.name;
        EXPECT_EQ(fs::exists(designer / "CRW.CRR"), c.chooses) << c.name;
        form_.reset();
    }
}

TEST_F(ConfigTest, KnowledgeBaseBrowseStoresTheChosenPathAndKeepsItWhenCancelled) {
    TfrmConfig& f = open();
    replaceText(f.dbeKBaseExe[1], QStringLiteral("/opt/kb/old"));
    chosen_ = {QStringLiteral("/opt/kb/new program")};
    f.btnKBase[1]->click();
    EXPECT_EQ(requests_.back().fileName, QStringLiteral("/opt/kb/old"));
    EXPECT_EQ(requests_.back().title, QStringLiteral("Select Path and Executable of Knowledge Base"));
    // Quoted, so that the work-order window starts the whole path rather than the part before the blank.
    EXPECT_EQ(f.dbeKBaseExe[1]->text(), QStringLiteral("\"/opt/kb/new program\""));
    f.btnKBase[2]->click();  // cancelled
    EXPECT_EQ(f.dbeKBaseExe[2]->text(), QString());
    // Browsing again offers the path without its quotes.
    chosen_ = {QStringLiteral("/opt/kb/") + QString(250, 'k')};
    {
        ScriptedMessages messages;
        messages.expect("The path is too long to be stored");
        f.btnKBase[1]->click();
        EXPECT_TRUE(messages.allAnswered());
    }
    EXPECT_EQ(requests_.back().fileName, QStringLiteral("/opt/kb/new program"));
    EXPECT_EQ(f.dbeKBaseExe[1]->text(), QStringLiteral("\"/opt/kb/new program\""));
    f.btnOK->click();
    EXPECT_EQ(core::readGeneralSettings(dir_).knowledgeBaseCommand[1],
              QStringLiteral("\"/opt/kb/new program\""));
}

}  // namespace
