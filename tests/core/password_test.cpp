#include <gtest/gtest.h>

#include "core/password.h"

namespace {

using core::checkPassword;
using core::hashPassword;
using core::PasswordCheck;

TEST(Password, StoredFormIsMarkedSaltedAndFitsTheField) {
    const QString a = hashPassword("Secret");
    const QString b = hashPassword("Secret");
    EXPECT_EQ(a.size(), 15);
    EXPECT_TRUE(a.startsWith('$'));
    EXPECT_TRUE(core::isPasswordHash(a));
    EXPECT_NE(a, b) << "each form has its own salt";
    EXPECT_FALSE(a.contains("SECRET", Qt::CaseInsensitive));
    EXPECT_TRUE(hashPassword("").isEmpty()) << "no password stays an empty field";
}

TEST(Password, CheckAgainstTheStoredForm) {
    const QString stored = hashPassword("Secret");
    const struct {
        const char* typed;
        PasswordCheck expected;
    } cases[] = {
        {"Secret", PasswordCheck::Right},  {"SECRET", PasswordCheck::Right}, {"secret", PasswordCheck::Right},
        {"Secret ", PasswordCheck::Wrong}, {"Secre", PasswordCheck::Wrong},  {"", PasswordCheck::Wrong},
        {"SECRET1", PasswordCheck::Wrong},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkPassword(QString::fromUtf8(c.typed), stored), c.expected) << c.typed;

    const QString accented = hashPassword(QString::fromUtf8("pässwort"));
    EXPECT_EQ(checkPassword(QString::fromUtf8("PÄSSWORT"), accented), PasswordCheck::Right);
    EXPECT_EQ(checkPassword("PASSWORT", accented), PasswordCheck::Wrong);
}

TEST(Password, EmptyStoredValueAdmitsAnyPassword) {
    EXPECT_EQ(checkPassword("", ""), PasswordCheck::Right);
    EXPECT_EQ(checkPassword("anything", ""), PasswordCheck::Right);
}

// Older installations stored the password itself: it is still accepted, without regard to case, and
// the caller is told to replace it.
TEST(Password, ClearTextFromOlderInstallations) {
    const struct {
        const char* stored;
        const char* typed;
        PasswordCheck expected;
    } cases[] = {
        {"secret", "SECRET", PasswordCheck::RightClearText},
        {"SECRET", "SECRET", PasswordCheck::RightClearText},
        {"SECRET", "SECRE", PasswordCheck::Wrong},
        {"SECRET", "", PasswordCheck::Wrong},
        // Looks like the marked form but has a character outside its alphabet: clear text.
        {"$ABC-EFGHIJKLMN", "$abc-efghijklmn", PasswordCheck::RightClearText},
        // The mark with the wrong length: clear text.
        {"$ABC", "$abc", PasswordCheck::RightClearText},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(core::isPasswordHash(c.stored)) << c.stored;
        EXPECT_EQ(checkPassword(c.typed, c.stored), c.expected) << c.stored << " / " << c.typed;
    }
}

}  // namespace
