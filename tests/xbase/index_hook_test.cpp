// The table reports every record change to its index set and navigates in the set's order: a fake index
// set (records ordered by NAME) stands in for the .CDX code.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/xbase/bulk.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "tests/xbase/test_dir.h"

namespace xbase {
namespace {

struct Calls {
    std::vector<std::string> log;
};

class NameOrder : public RecordOrder {
public:
    explicit NameOrder(std::map<uint32_t, std::string>& keys) : keys_(keys) {}
    std::vector<uint32_t> sorted() const {
        std::vector<uint32_t> v;
        for (const auto& [r, k] : keys_)
            v.push_back(r);
        std::stable_sort(v.begin(), v.end(),
                         [&](uint32_t a, uint32_t b) { return keys_.at(a) < keys_.at(b); });
        return v;
    }
    uint32_t first() override { return at(0); }
    uint32_t last() override { return at(int(sorted().size()) - 1); }
    uint32_t next() override { return at(pos_ + 1); }
    uint32_t previous() override { return at(pos_ - 1); }
    void position(uint32_t recno, std::span<const char>) override {
        auto v = sorted();
        pos_ = int(std::find(v.begin(), v.end(), recno) - v.begin());
    }

private:
    uint32_t at(int i) {
        auto v = sorted();
        if (i < 0 || i >= int(v.size())) {
            pos_ = i < 0 ? -1 : int(v.size());
            return 0;
        }
        pos_ = i;
        return v[size_t(i)];
    }
    std::map<uint32_t, std::string>& keys_;
    int pos_ = -1;
};

class FakeIndex : public IndexSet {
public:
    FakeIndex(Table& t, Calls& calls) : table_(t), calls_(calls), order_(keys_) { rebuild(); }
    void onAppend(uint32_t r, std::span<const char> rec) override {
        calls_.log.push_back("append " + std::to_string(r));
        keys_[r] = key(rec);
    }
    void onUpdate(uint32_t r, std::span<const char> oldRec, std::span<const char> newRec) override {
        calls_.log.push_back("update " + std::to_string(r) + " " + key(oldRec) + "->" + key(newRec));
        keys_[r] = key(newRec);
    }
    void onDelete(uint32_t r, std::span<const char>, std::span<const char> newRec) override {
        calls_.log.push_back("delete " + std::to_string(r) + (newRec[0] == '*' ? "*" : ""));
    }
    void onRecall(uint32_t r, std::span<const char>, std::span<const char>) override {
        calls_.log.push_back("recall " + std::to_string(r));
    }
    void onWithdraw(uint32_t r, std::span<const std::span<const char>>) override {
        calls_.log.push_back("withdraw " + std::to_string(r));
        keys_.erase(r);
    }
    void onZap() override {
        calls_.log.push_back("zap");
        keys_.clear();
    }
    void onPack(const BulkControl&) override {
        calls_.log.push_back("pack");
        rebuild();
    }
    RecordOrder* order() override { return active ? &order_ : nullptr; }
    bool active = true;

private:
    std::string key(std::span<const char> rec) const { return std::string(rec.data() + 1, 4); }
    void rebuild() {
        keys_.clear();
        std::vector<char> buf(table_.header().recordLength);
        for (uint32_t r = 1; r <= table_.physicalCount(); ++r) {
            table_.readRecord(r, buf);
            keys_[r] = key(buf);
        }
    }
    Table& table_;
    Calls& calls_;
    std::map<uint32_t, std::string> keys_;
    NameOrder order_;
};

std::vector<std::string> names(Table& t) {
    std::vector<std::string> out;
    for (t.top(); !t.eof(); t.skip())
        out.push_back(t.getString(0));
    return out;
}

TEST(IndexHook, ChangesAreReportedAndNavigationFollowsTheOrder) {
    test::TestDir dir;
    setDeleted(true);
    Calls calls;
    FakeIndex* index = nullptr;
    registerStructuralIndexFactory(
        [&](Table& t, const std::filesystem::path& p) -> std::unique_ptr<IndexSet> {
            EXPECT_EQ(p.filename(), "IDX.CDX");
            auto set = std::make_unique<FakeIndex>(t, calls);
            index = set.get();
            return set;
        });
    {
        auto t = Table::create(dir.file("IDX.DBF"), test::sampleSpec("IDX.DBF"));
        EXPECT_EQ(t->indexSet(), nullptr);  // no structural flag yet
        t->setStructuralIndexFlag(true);
        for (const char* n : {"dddd", "bbbb", "aaaa", "cccc"}) {
            t->appendBlank();
            t->putString(0, n);
        }
    }
    auto t = Table::open(dir.file("IDX.DBF"), {.exclusive = true});
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(names(*t), (std::vector<std::string>{"aaaa", "bbbb", "cccc", "dddd"}));
    t->bottom();
    EXPECT_EQ(t->getString(0), "dddd");
    t->skip(-1);
    EXPECT_EQ(t->getString(0), "cccc");
    t->goTo(2);  // bbbb
    t->skip();
    EXPECT_EQ(t->getString(0), "cccc");

    calls.log.clear();
    t->appendBlank();
    t->putString(0, "abab");
    t->flush();
    t->goTo(1);
    t->remove();
    t->recall();
    t->remove();
    EXPECT_EQ(calls.log, (std::vector<std::string>{"append 5", "update 5     ->abab", "delete 1*", "recall 1",
                                                   "delete 1*"}));
    EXPECT_EQ(names(*t), (std::vector<std::string>{"aaaa", "abab", "bbbb", "cccc"}));
    index->active = false;
    EXPECT_EQ(names(*t), (std::vector<std::string>{"bbbb", "aaaa", "cccc", "abab"}));
    index->active = true;

    calls.log.clear();
    pack(*t);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"pack"}));
    EXPECT_EQ(names(*t), (std::vector<std::string>{"aaaa", "abab", "bbbb", "cccc"}));
    zap(*t);
    EXPECT_EQ(calls.log.back(), "zap");
    t->close();
    registerStructuralIndexFactory(nullptr);
}

TEST(IndexHook, WithoutAFactoryTheFlagIsIgnored) {
    test::TestDir dir;
    registerStructuralIndexFactory(nullptr);
    auto t = Table::create(dir.file("NOIDX.DBF"), test::sampleSpec("NOIDX.DBF"));
    t->setStructuralIndexFlag(true);
    t->close();
    auto again = Table::open(dir.file("NOIDX.DBF"));
    EXPECT_TRUE(again->header().hasStructuralIndex());
    EXPECT_EQ(again->indexSet(), nullptr);
}

TEST(Table, ExclusiveAppendsAreWrittenBeforeAnythingReadsThem) {
    test::TestDir dir;
    {
        auto t = Table::create(dir.file("WB.DBF"), test::sampleSpec("WB.DBF"), {.exclusive = true});
        for (int i = 1; i <= 5000; ++i) {
            t->appendBlank();
            t->putNumber(1, i);
        }
        t->goTo(2500);
        EXPECT_EQ(t->getNumber(1), 2500);
        t->putString(0, "changed");
        t->flush();
        for (int i = 5001; i <= 5010; ++i) {
            t->appendBlank();
            t->putNumber(1, i);
        }
        t->goTo(5005);
        t->putString(0, "pending");  // still in the append buffer
        t->appendBlank();
        EXPECT_EQ(t->physicalCount(), 5011u);
    }
    auto t = Table::open(dir.file("WB.DBF"));
    EXPECT_EQ(t->physicalCount(), 5011u);
    t->goTo(2500);
    EXPECT_EQ(t->getString(0), "changed");
    t->goTo(5005);
    EXPECT_EQ(t->getString(0), "pending");
    EXPECT_EQ(t->getNumber(1), 5005);
    t->goTo(5010);
    EXPECT_EQ(t->getNumber(1), 5010);
}

}  // namespace
}  // namespace xbase
