#pragma once
// Runs a report definition over its tables: opens them read-only, joins the linked tables, selects,
// sorts, groups, summarises and lays the sections out on pages, a page at a time as they are asked for.

#include <QDate>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "platform/report/page_model.h"
#include "platform/report/report_definition.h"
#include "platform/report/row_source.h"

namespace report {

struct RunOptions {
    QString title;           // empty: the title stored in the definition
    QString selection;       // applies together with the stored record selection
    QString groupSelection;  // applies together with the stored group selection
    QDate printDate = QDate::currentDate();
    // Raised (from any thread): the report's reading and passes stop by throwing Cancelled.
    const std::atomic<bool>* cancel = nullptr;
    // Every page will be laid out (printing, counting): the rows are sorted whole at opening rather
    // than the first pages' rows picked out first.
    bool everyPage = false;
};

// Thrown by a run whose cancel flag was raised.
struct Cancelled {};

class ReportPages;

// Opens the report's tables from `source`, which the pages keep. Checks every formula before reading a
// record; throws Error on any fault, having laid out nothing.
std::unique_ptr<ReportPages> openReport(const ReportDefinition& definition, std::unique_ptr<RowSource> source,
                                        const RunOptions& options = {});

// As openReport, but no record is read yet: the first pass reads the rows, on the thread that runs
// it. Throws Error on a fault of the formulas or of opening the tables.
std::unique_ptr<ReportPages> openReportUnread(const ReportDefinition& definition,
                                              std::unique_ptr<RowSource> source,
                                              const RunOptions& options = {});

// Every page at once, for short reports. Checks every formula before reading a record; throws Error
// on any fault, having printed nothing.
PageModel runReport(const ReportDefinition& definition, RowSource& source, const RunOptions& options = {});

// A report ready to be laid out: its formulas checked, its rows read, joined, selected and sorted.
// Only where each row lies in its table is kept, not its values, so a report of a million records
// holds some tens of bytes for each (a table that cannot seek back keeps its values). Pages are laid
// out as they are asked for and only a few are held; every pass reads the rows of the pages it builds
// again from their tables, which the report keeps open.
//
// Where the report's order is a few leading keys that choose among literals (an Open or Closed
// status), then at most a number or date field of the first table that an index of the table has
// for its key, then anything, the rows are read through that index as the passes reach them: the
// first page costs the records of its own rows, however long the report. Otherwise every record is
// read at opening, and only the rows of the first pages are kept, picked out in the report's order;
// a page past them (or every page, or a count) has every row sorted at that moment. So too once the
// walk has gone on long (beyond a selection's range of keys, a walk rarely serves more than the
// first pages): its first pages come from the first rows of one reading. A group selection that sums
// over groups is decided from totals added up in the reading itself, not by reading the records of
// each group again (nor the records themselves, where the values it reads of them are few); its first
// pages come from each group's first rows, held as the rows are read, unless the groups are too many
// to hold so (every row is then sorted at opening). A report opened for every page sorts every row
// at opening. Where the order reads the first table alone and each linked table finds a record's
// links through an index of its own, the first pages' records are picked out (or walked) without
// the linked tables and joined to their links as the passes reach them: the first page costs no
// reading of every linked record.
// Either way the pages are the same. A pass throws Error when a table fails to read, and Cancelled
// when the run's cancel flag is raised.
class ReportPages : public PageSource {
public:
    ~ReportPages() override;

    QString title() const override;
    QSizeF size() const override;
    void setTitle(const QString& title);
    // A pass through the report that builds no page, the first time it is asked.
    int pageCount() override;
    // -1 until a pass has gone to the report's end (or setPageCount told it).
    int knownPageCount() const override { return count_; }
    // The count of a twin of this report over the same tables, counted elsewhere.
    void setPageCount(int count) override { count_ = count; }
    bool countReadsRows() const override { return readsInOrder() || holdsFirstRowsOnly(); }
    // Builds the page when the count is not known yet.
    bool hasPage(int index) override;
    // Built when it is not held: a pass that builds that page alone.
    const Page& page(int index) override;
    // One pass that builds each page and hands it over, holding one page at a time.
    bool eachPage(const std::function<bool(const Page& page, int index)>& sink) override;
    // Every page, laid out whole (short reports, tests).
    PageModel allPages();
    // Asks a pass under way on another thread to stop at its next row, throwing Cancelled; from any
    // thread. For a report opened without a cancel flag of its own (RunOptions::cancel).
    void stop() override;

    // Pages whose items were made so far, and pages held now: what the report has cost.
    int pagesBuilt() const;
    int pagesHeld() const { return int(held_.size()); }
    // Whether the rows are read in the report's order as the pages need them (known once they are
    // read: by openReport, or by the first pass).
    bool readsInOrder() const;
    // Whether only the first rows of the report's order are held, for its first pages.
    bool holdsFirstRowsOnly() const;
    // The rows held now: places in their tables (or values), each some tens of bytes.
    size_t rowsHeld() const;
    // The bytes the rows held now take, their groups included (not the values of rows that keep them).
    size_t rowBytesHeld() const;
    // The most bytes a sort of every row held at once for each row (its places and keys); 0 before
    // one.
    double sortBytesPerRow() const;

    static constexpr size_t kHeldPages = 8;

private:
    friend std::unique_ptr<ReportPages> openReport(const ReportDefinition&, std::unique_ptr<RowSource>,
                                                   const RunOptions&);
    friend std::unique_ptr<ReportPages> openReportUnread(const ReportDefinition&, std::unique_ptr<RowSource>,
                                                         const RunOptions&);
    friend PageModel runReport(const ReportDefinition&, RowSource&, const RunOptions&);
    ReportPages(const ReportDefinition& definition, RowSource& source, const RunOptions& options,
                std::unique_ptr<RowSource> owned);

    struct Parts;
    // Runs `step`; when the rows held cannot serve it (reading in index order turns out not to give
    // the report's order, or it needs rows past the first ones held), reads the rows again and runs it
    // again: the first rows of one reading when only first pages are asked for and they were not
    // tried yet, else every row sorted (`everyRow`: the step needs every row).
    void inReportOrder(const std::function<void()>& step, bool everyRow);
    // Reads the rows the first pages need (or every row), once.
    void readRows();
    std::unique_ptr<Parts> parts_;
    bool rowsRead_ = false;
    std::map<int, Page> held_;
    int count_ = -1;
};

// Called on the pass's thread for each row a layout pass places (tests count where the work runs).
extern std::atomic<void (*)()> layoutRowHook;
// Called on the reading thread each time a row's sort or group key is worked out from its formula.
extern std::atomic<void (*)()> keyEvaluationHook;

enum class FormulaUse { Value, Selection, GroupSelection };

// Parses and type-checks `text` as a run would, against the definition's tables (opened from
// `source`, no record read) and its named formulas; a selection must give True or False, and only a
// group selection may use Sum and Count. Throws
// Error on a fault, with the position in `text` where the fault lies in it.
void checkFormula(const ReportDefinition& definition, RowSource& source, const QString& text, FormulaUse use);

}  // namespace report
