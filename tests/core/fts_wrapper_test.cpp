// TFts forwards to the full-text library: a work order's life in the index, letter case in file
// names and words, the verify modes, and the handle after a failed open.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "core/fts_wrapper.h"
#include "platform/fts/fts.h"

using core::FtsVerifyMode;
using core::TFts;

namespace {

std::vector<int> search(TFts& fts, const QString& words) {
    std::vector<int> out;
    if (fts.SetSearch(words) != 1)
        return out;
    for (int n = fts.NextRec(); n > 0; n = fts.NextRec())
        out.push_back(n);
    return out;
}

class FtsWrapper : public ::testing::Test {
protected:
    QString file(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    QTemporaryDir dir_;
};

TEST_F(FtsWrapper, IndexLifeCycleThroughTheWrapper) {
    TFts fts;
    ASSERT_GE(fts.CreateIndex(file("Tasks.IA"), 128, 3, 1, 1), 0);
    EXPECT_EQ(fts.NumRecs(), 0) << "so the first post of record 1 adds entry 1";
    EXPECT_GT(fts.Add(QStringLiteral("Printer jammed ")), 0);
    EXPECT_GT(fts.Add(QStringLiteral("Müller's monitor flickers")), 0);
    EXPECT_GT(fts.Add(QStringLiteral("Mouse broken")), 0);
    EXPECT_EQ(fts.Close(), 0);

    ASSERT_GE(fts.Open(file("tasks.ia"), TFts::OpenUpdate, 0), 0);
    EXPECT_EQ(fts.NumRecs(), 3);
    EXPECT_GE(fts.Replace(QStringLiteral("Keyboard sticky"), 3), 0);
    EXPECT_LT(fts.Replace(QStringLiteral("nowhere"), 4), 0);
    fts.Delete(1);
    EXPECT_EQ(fts.NumRecs(), 3) << "deleting keeps the numbering";
    fts.Close();

    ASSERT_GE(fts.Open(file("TASKS.IA"), TFts::OpenSearch, 0), 0);
    EXPECT_EQ(search(fts, QStringLiteral(" PRINTER")), std::vector<int>{});
    EXPECT_EQ(search(fts, QStringLiteral(" MÜLLER'S")), std::vector<int>{2});
    EXPECT_EQ(search(fts, QStringLiteral(" keyboard")), std::vector<int>{3});
    EXPECT_EQ(search(fts, QStringLiteral(" MOUSE")), std::vector<int>{});
    fts.Close();
}

TEST_F(FtsWrapper, AFailedOpenLeavesItsErrorAsTheHandle) {
    TFts fts;
    EXPECT_EQ(fts.Open(file("tasks.ia"), TFts::OpenUpdate, 0), fts::FtsErrNoFile);
    EXPECT_EQ(fts.handle(), fts::FtsErrNoFile);
    EXPECT_LT(fts.Open(QString(300, QLatin1Char('x')), TFts::OpenSearch, 0), 0)
        << "names beyond 255 are refused";
}

TEST_F(FtsWrapper, VerifyPassesTheModesOrdinalPlusOne) {
    TFts fts;
    ASSERT_GE(fts.CreateIndex(file("tasks.ia"), 128, 3, 1, 1), 0);
    struct Case {
        FtsVerifyMode mode;
        const char* text;
        int expected;
    };
    // Words "PRINTER TONER": only modes 1 (any word) and 2 (phrase) tell these texts apart.
    const Case cases[] = {
        {FtsVerifyMode::AnyWord, " PRINTER JAMMED", 1},      {FtsVerifyMode::Phrase, " TONER PRINTER", 0},
        {FtsVerifyMode::Phrase, " A PRINTER TONER", 1},      {FtsVerifyMode::AllWords, " PRINTER JAMMED", 0},
        {FtsVerifyMode::AllWords, " TONER PRINTER", 1},      {FtsVerifyMode::WordGroup, " PRINTER JAMMED", 0},
        {FtsVerifyMode::WordGroup, " toner for printer", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fts.Verify(QString::fromUtf8(c.text), QStringLiteral(" PRINTER  TONER"), c.mode),
                  c.expected)
            << static_cast<int>(c.mode) << c.text;
    fts.Close();
}

TEST_F(FtsWrapper, DestroyingTheOwnerReleasesTheIndex) {
    fts::FtsSetBusyTimeout(50);
    {
        auto owner = std::make_unique<QObject>();
        auto* fts = new TFts(owner.get());
        ASSERT_GE(fts->CreateIndex(file("tasks.ia"), 128, 3, 1, 1), 0);
        fts->Add(QStringLiteral("kept on close"));
    }
    TFts next;
    EXPECT_GE(next.Open(file("tasks.ia"), TFts::OpenUpdate, 0), 0);
    EXPECT_EQ(next.NumRecs(), 1);
    next.Close();
    fts::FtsSetBusyTimeout(2000);
}

}  // namespace
