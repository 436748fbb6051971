#include "training/lookup_width.h"

#include <QLineEdit>
#include <algorithm>

#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/lookup_combo.h"

namespace training {

namespace {

int textWidth(data::TDataSource* source, const QString& name) {
    data::TTable* table = source ? source->dataSet() : nullptr;
    data::TField* field = table && table->active() ? table->findField(name) : nullptr;
    return field && field->dataType() == data::TFieldType::ftString ? field->size() : 0;
}

}  // namespace

void limitToNarrowerField(ui::TDBLookupComboPlus* box) {
    const int stored = textWidth(box->dataSource(), box->dataField());
    const int listed = textWidth(box->lookupSource(), box->lookupField());
    if (stored > 0 && listed > 0)
        box->lineEdit()->setMaxLength(std::min(stored, listed));
}

}  // namespace training
