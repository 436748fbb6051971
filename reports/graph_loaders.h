#pragma once
// The loaders: each reads one data set from the shared tables (read-only, through the c4 reader) into
// the selector's record lists. An expression restricts the rows read (for the inventory set, the items
// only); empty reads all. While a loader runs the selector is disabled and a progress window without
// Cancel shows; a refused expression gives "No Records were Selected for this Filter". Tables are found
// in the current (data) directory.
//
// The markers name a data set only while the lists hold all of it. A table that cannot be opened
// leaves lists and markers as they were (the message says why); once a loader has emptied its lists,
// a refused expression or a read error part-way leaves them marked "NONE", so the next choice loads
// again.

#include <QString>

#include "reports/graph_records.h"

class QWidget;

namespace reports {

void LoadInventoryData(GraphDataSet& data, QWidget* selector, const QString& expression = {});
void LoadWorkstatData(GraphDataSet& data, QWidget* selector, const QString& expression = {});
void LoadItemData(GraphDataSet& data, QWidget* selector, const QString& expression = {});
void LoadTasksData(GraphDataSet& data, QWidget* selector, const QString& expression = {});
void LoadPurchaseData(GraphDataSet& data, QWidget* selector, const QString& expression = {});
void LoadTraihistData(GraphDataSet& data, QWidget* selector, const QString& expression = {});

// The stored-text conversions of one row, exposed for tests.
std::string graphText(const std::string& stored, std::size_t width);
xbase::Date graphDate(const std::string& stored);  // CCYYMMDD; the empty date when blank or invalid
double graphAmount(const std::string& stored);     // 0 when blank or not a number

}  // namespace reports
