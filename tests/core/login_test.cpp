// The start-up checks of the data directory and the login against the staff table.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "core/login.h"
#include "core/login_dialog.h"
#include "core/new_data_directory.h"
#include "core/password.h"
#include "core/startup.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/table.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

namespace {

// A new data directory (administrator ADMIN, password "secret") made the current directory, with a
// few more staff members.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        xbase::CdxIndexSet::registerFactory();
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        core::NewDataDirectoryOptions options;
        options.administrator = {QStringLiteral("ADMIN"), QStringLiteral("secret"), QStringLiteral("Ada Admin")};
        core::createDataDirectory(dir_.path().toStdString(), options);
        auto staff = xbase::Table::open((dir_.path() + "/STAF.DBF").toStdString());
        // BOB has no password; ANN an older clear-text one; HELEN sees only her own work orders.
        core::appendRecord(*staff, {{"NAME", "Bob Brown"}, {"LOGIN", "BOB"}, {"INVENTORY", "3"}, {"AUDITING", "2"},
                                    {"PURCHASING", "1"}, {"HELPDESK", "4"}, {"TRAINING", "0"}, {"LIBRARY", "1"},
                                    {"REPORTING", "1"}, {"ADMINISTRA", "3"}});
        core::appendRecord(*staff, {{"NAME", "Ann Archer"}, {"LOGIN", "ANN"}, {"PASSWORD", "PASS"}});
        staff->close();
        QDir::setCurrent(dir_.path());
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    void setNewLogin(bool on) {
        auto config = xbase::Table::open("CONFIG.DBF");
        config->top();
        config->putLogical(config->requireField("NEWLOGIN"), on);
        config->close();
    }
    QString storedPassword(const char* login) {
        auto staff = xbase::Table::open("STAF.DBF");
        for (staff->top(); !staff->eof(); staff->skip()) {
            if (staff->getString(staff->requireField("LOGIN")) == login)
                return QString::fromStdString(staff->getString(staff->requireField("PASSWORD")));
        }
        return {};
    }

    QTemporaryDir dir_;
    QString previous_;
};

void type(QLineEdit* edit, const QString& text) {
    edit->clear();
    QTest::keyClicks(edit, text);
}

void enter(QLineEdit* edit) { QTest::keyClick(edit, Qt::Key_Return); }

}  // namespace

TEST(Startup, DataDirectoryChecks) {
    QTemporaryDir dir;
    const QString root = dir.path();
    EXPECT_EQ(core::withTrailingSeparator(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(core::withTrailingSeparator(root), root + "/");
    EXPECT_EQ(core::withTrailingSeparator(root + "/"), root + "/");

    EXPECT_THROW(core::prepareDataDirectory(root), EMissingData);
    EXPECT_FALSE(QFileInfo::exists(root + "/data")) << "nothing is created when the data files are missing";

    QFile table(root + "/WorkStat.DBF");  // any letter case
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.close();
    core::prepareDataDirectory(root + "/");
    EXPECT_TRUE(QFileInfo(root + "/data").isDir());
    core::prepareDataDirectory(root);  // an existing directory is fine

    QTemporaryDir other;
    QFile(other.path() + "/workstat.dbf").open(QIODevice::WriteOnly);
    QFile dataFile(other.path() + "/data");  // a file in the way counts as missing and cannot be made
    ASSERT_TRUE(dataFile.open(QIODevice::WriteOnly));
    dataFile.close();
    EXPECT_THROW(core::prepareDataDirectory(other.path()), std::runtime_error);
}

TEST_F(LoginTest, CommandLineLogins) {
    struct Case {
        QStringList arguments;
        const char* loggedIn;  // nullptr: the dialog opens (and is cancelled here)
    };
    const Case cases[] = {
        {{"ADMIN", "secret"}, "ADMIN"},
        {{"admin", "SECRET"}, "ADMIN"},  // letter case of neither counts
        {{"BOB"}, "BOB"},                 // empty stored password needs only the login ID
        {{"bob", "anything"}, "BOB"},
        {{"ADMIN", "wrong"}, nullptr},
        {{"ADMIN"}, nullptr},
        {{"AD", "secret"}, nullptr},      // a whole-value match only
        {{"", "secret"}, nullptr},        // an empty login ID is never accepted
        {{"  "}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        ModalDriver driver;
        bool dialogShown = false;
        if (!c.loggedIn) {
            driver.next<TfrmLogin>([&](TfrmLogin& d) {
                dialogShown = true;
                EXPECT_TRUE(d.eLogin->text().isEmpty());
                EXPECT_TRUE(d.ePwd->text().isEmpty());
                QTest::keyClick(d.eLogin, Qt::Key_Escape);
            });
            EXPECT_THROW(core::loginUser(nullptr, c.arguments), ELoginCanceled) << c.arguments.join(' ').toStdString();
            EXPECT_TRUE(dialogShown);
        } else {
            auto user = core::loginUser(nullptr, c.arguments);
            EXPECT_EQ(user->LoginID(), QString::fromLatin1(c.loggedIn)) << c.arguments.join(' ').toStdString();
        }
    }
}

TEST_F(LoginTest, RightsAndNameComeFromTheStaffRecord) {
    auto bob = core::loginUser(nullptr, {"BOB"});
    EXPECT_EQ(bob->UserName(), QStringLiteral("Bob Brown"));
    const int expected[] = {3, 2, 1, 4, 0, 1, 1, 3};
    for (int m = 0; m < core::kModuleCount; ++m) EXPECT_EQ(bob->ModuleRight(m), expected[m]) << m;
    auto admin = core::loginUser(nullptr, {"ADMIN", "secret"});
    for (int m = 0; m < core::kModuleCount; ++m) EXPECT_EQ(admin->ModuleRight(m), 1) << m;
}

TEST_F(LoginTest, DialogKeys) {
    ScriptedMessages messages;
    ModalDriver driver;
    driver.next<TfrmLogin>([&](TfrmLogin& d) {
        messages.expect("This Login ID is not defined in Velkor!");
        type(d.eLogin, "ad");
        EXPECT_EQ(d.eLogin->text(), QStringLiteral("AD"));  // shown in capitals
        enter(d.eLogin);

        type(d.eLogin, "admin");
        enter(d.eLogin);  // a known login with a password: on to the password, no message
        EXPECT_EQ(d.focusWidget(), d.ePwd);
        EXPECT_TRUE(d.isVisible());

        messages.expect("This is an incorrect password for this Login ID.");
        type(d.ePwd, "nope");
        enter(d.ePwd);
        EXPECT_TRUE(d.isVisible());

        type(d.ePwd, "secret");
        enter(d.ePwd);
    });
    auto user = core::loginUser(nullptr, {});
    EXPECT_EQ(user->LoginID(), QStringLiteral("ADMIN"));
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(messages.allAnswered());
}

TEST_F(LoginTest, EnterWithEmptyLoginIdDoesNothingAndEscapeCancels) {
    ModalDriver driver;
    driver.next<TfrmLogin>([&](TfrmLogin& d) {
        enter(d.eLogin);
        EXPECT_TRUE(d.isVisible());
        QTest::keyClick(d.ePwd, Qt::Key_Escape);
    });
    EXPECT_THROW(core::loginUser(nullptr, {}), ELoginCanceled);
}

TEST_F(LoginTest, SetupCodeOnlyWhileNewLoginIsSet) {
    setNewLogin(true);
    {
        ModalDriver driver;
        driver.next<TfrmLogin>([&](TfrmLogin& d) {
            type(d.eLogin, "qzj");
            enter(d.eLogin);
        });
        auto user = core::loginUser(nullptr, {});
        EXPECT_EQ(user->LoginID(), QString::fromLatin1(TAccessControl::kSetupLoginId));
        EXPECT_TRUE(user->UserName().isEmpty());
        for (int m = 0; m < core::kModuleCount; ++m) EXPECT_EQ(user->ModuleRight(m), 1);
    }
    setNewLogin(false);
    {
        ScriptedMessages messages;
        messages.expect("This Login ID is not defined in Velkor!");
        ModalDriver driver;
        driver.next<TfrmLogin>([&](TfrmLogin& d) {
            type(d.eLogin, "QZJ");
            enter(d.eLogin);
            QTest::keyClick(d.eLogin, Qt::Key_Escape);
        });
        EXPECT_THROW(core::loginUser(nullptr, {}), ELoginCanceled);
    }
}

TEST_F(LoginTest, SetupCodeComesFromTheSettingsFile) {
    setNewLogin(true);
    QTemporaryDir windir;
    qputenv("VKWIN_WINDIR", windir.path().toLocal8Bit());
    QFile ini(windir.path() + "/vkwin.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[LOGIN]\nSETUPCODE=XK7\n");
    ini.close();
    ScriptedMessages messages;
    messages.expect("This Login ID is not defined in Velkor!");  // the built-in code no longer works
    ModalDriver driver;
    driver.next<TfrmLogin>([&](TfrmLogin& d) {
        type(d.eLogin, "QZJ");
        enter(d.eLogin);
        type(d.eLogin, "xk7");
        enter(d.eLogin);
    });
    auto user = core::loginUser(nullptr, {});
    qunsetenv("VKWIN_WINDIR");
    EXPECT_EQ(user->LoginID(), QString::fromLatin1(TAccessControl::kSetupLoginId));
}

TEST_F(LoginTest, ClearTextPasswordIsReplacedByItsHashAfterLogin) {
    EXPECT_EQ(storedPassword("ANN"), QStringLiteral("PASS"));
    auto ann = core::loginUser(nullptr, {"ANN", "pass"});
    EXPECT_EQ(ann->LoginID(), QStringLiteral("ANN"));
    const QString stored = storedPassword("ANN");
    EXPECT_TRUE(core::isPasswordHash(stored)) << stored.toStdString();
    EXPECT_EQ(core::loginUser(nullptr, {"ANN", "PASS"})->LoginID(), QStringLiteral("ANN"));
}
