#include "platform/data/tag_support.h"

#include "platform/data/errors.h"

namespace data {
namespace {

// Record order only: what a table without a structural index offers.
class NoTags : public TagSupport {
public:
    QStringList names() override { return {}; }
    void select(const QString& tag) override {
        if (!tag.isEmpty()) throw DataError(QStringLiteral("Index tag '%1' not found").arg(tag));
    }
    QString selected() const override { return {}; }
    bool seek(const QVariantList&, bool) override {
        throw DataError(QStringLiteral("No index tag is active"));
    }
    void setRange(const QVariantList&, const QVariantList&) override {
        throw DataError(QStringLiteral("No index tag is active"));
    }
    void clearRange() override {}
    bool hasRange() const override { return false; }
};

}  // namespace

std::unique_ptr<TagSupport> makeTagSupport(xbase::Table&, CodePage) { return std::make_unique<NoTags>(); }

}  // namespace data
