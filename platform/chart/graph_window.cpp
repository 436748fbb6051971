#include "platform/chart/graph_window.h"

#include <QAbstractBarSeries>
#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDir>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QStackedBarSeries>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "platform/data/data_source.h"

namespace chart {

namespace {

// [first, first + count) clipped to [0, total); count 0 or less means all from first.
std::pair<int, int> visibleSpan(int first, int count, int total) {
    const int begin = std::clamp(first, 0, std::max(total, 0));
    const int end = count > 0 ? std::min(total, begin + count) : total;
    return {begin, std::max(begin, end)};
}

QString pdfPath(const QString& title) {
    QString dir = qEnvironmentVariable("VK_PDF_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    QString name = title;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9 ._-]")), QStringLiteral("_"));
    if (name.trimmed().isEmpty() || name.startsWith(QLatin1Char('.')))
        name = QStringLiteral("Graph");
    QDir().mkpath(dir);
    return QDir(dir).absoluteFilePath(name + QStringLiteral(".pdf"));
}

bool allWhole(const QVector<QVector<double>>& values) {
    for (const auto& row : values)
        for (double v : row)
            if (v != std::floor(v))
                return false;
    return true;
}

// Counts (work orders, items, people) are whole: a tick between two of them says nothing, and its
// label would show a fraction nobody can have. Ticks fall on whole steps of about eight to the axis.
void countAxis(QValueAxis& axis, double low, double high) {
    const double top = std::max(std::ceil(high * 1.05), low + 1);
    const double step = std::max(1.0, std::ceil((top - low) / 8));
    axis.setRange(low, low + step * std::ceil((top - low) / step));
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(low);
    axis.setTickInterval(step);
    axis.setLabelFormat(QStringLiteral("%d"));
}

QChart* makeChart(const GraphPicture& p, bool filled) {
    auto* chart = new QChart;
    chart->setTitle(p.title);
    chart->legend()->setVisible(p.legendVisible || p.type == ChartType::Pie || p.seriesNames.size() > 1);
    if (p.type == ChartType::Pie) {
        auto* pie = new QPieSeries;
        for (int i = 0; i < p.categories.size(); ++i)
            pie->append(p.categories[i], p.values.isEmpty() ? 0.0 : std::max(0.0, p.values[0].value(i)));
        chart->addSeries(pie);
        return chart;
    }
    double low = 0, high = 0;
    for (const auto& row : p.values)
        for (double v : row) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    auto* categories = new QBarCategoryAxis;
    categories->append(p.categories);
    auto* values = new QValueAxis;
    values->setRange(low, high > low ? high * 1.05 : low + 1);
    if (allWhole(p.values))
        countAxis(*values, low, high);
    const bool horizontal = p.type == ChartType::HorizontalBar;
    chart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    if (p.type == ChartType::Line) {
        // Points sit at category positions 0..n-1, so a hidden value axis over that range lines them up.
        auto* positions = new QValueAxis;
        positions->setRange(-0.5, std::max<qsizetype>(p.categories.size(), 1) - 0.5);
        positions->setVisible(false);
        chart->addAxis(positions, Qt::AlignBottom);
        for (int s = 0; s < p.seriesNames.size(); ++s) {
            auto* line = new QLineSeries;
            line->setName(p.seriesNames[s]);
            line->setPointsVisible(filled);
            for (int c = 0; c < p.values[s].size(); ++c)
                line->append(c, p.values[s][c]);
            chart->addSeries(line);
            line->attachAxis(values);
            line->attachAxis(positions);
        }
        return chart;
    }
    QAbstractBarSeries* bars = nullptr;
    if (p.type == ChartType::Stacked)
        bars = new QStackedBarSeries;
    else if (horizontal)
        bars = new QHorizontalBarSeries;
    else
        bars = new QBarSeries;
    for (int s = 0; s < p.seriesNames.size(); ++s) {
        auto* set = new QBarSet(p.seriesNames[s]);
        for (double v : p.values[s])
            set->append(v);
        bars->append(set);
    }
    chart->addSeries(bars);
    bars->attachAxis(categories);
    bars->attachAxis(values);
    return chart;
}

// The look the effects give every bar set and slice: shaded from light to dark for 3D, only an outline
// when not filled.
void applyEffects(QChart* chart, bool effect3D, bool filled) {
    auto look = [&](QColor color) {
        QBrush brush(color);
        if (effect3D) {
            QLinearGradient shade(0, 0, 1, 1);
            shade.setCoordinateMode(QGradient::ObjectBoundingMode);
            shade.setColorAt(0, color.lighter(150));
            shade.setColorAt(1, color.darker(150));
            brush = QBrush(shade);
        }
        if (!filled)
            brush = Qt::NoBrush;
        return brush;
    };
    for (QAbstractSeries* series : chart->series()) {
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(series)) {
            for (QBarSet* set : bars->barSets()) {
                const QColor color = set->color();
                set->setBrush(look(color));
                set->setBorderColor(color.darker(effect3D ? 200 : 100));
            }
        } else if (auto* pie = qobject_cast<QPieSeries*>(series)) {
            for (QPieSlice* slice : pie->slices())
                slice->setBrush(look(slice->color()));
        }
    }
}

}  // namespace

TGraphWindow::TGraphWindow(QWidget* parent)
    : QWidget(parent), view_(new QChartView(this)), toolBar_(new QToolBar(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar_);
    layout->addWidget(view_);
    view_->setRenderHint(QPainter::Antialiasing);

    auto button = [this](const char* name, auto act) {
        QAction* action = toolBar_->addAction(QString::fromLatin1(name));
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, act);
    };
    button("Copy To Clipboard", [this] { copyToClipboard(); });
    button("Print Graph", [this] {
        if (print().isEmpty())
            emit printFailed();
    });
    toolBar_->addSeparator();
    const std::pair<const char*, Move> moves[] = {
        {"First", Move::First}, {"Previous", Move::Prior}, {"Next", Move::Next}, {"Last", Move::Last}};
    for (const auto& [where, move] : moves)
        button(QStringLiteral("Move To %1 Record").arg(QString::fromLatin1(where)).toLatin1().constData(),
               [this, move] {
                   moveRecord(move);
                   redraw(true);
               });
    for (const auto& [where, move] : moves)
        button(QStringLiteral("Move To %1 Column").arg(QString::fromLatin1(where)).toLatin1().constData(),
               [this, move] {
                   moveColumn(move);
                   redraw(true);
               });
    toolBar_->addSeparator();
    button("Display Less Rows", [this] {
        displayLessRows();
        redraw(true);
    });
    button("Display More Rows", [this] {
        displayMoreRows();
        redraw(true);
    });
    button("Effect 3D For All Columns", [this] {
        effect3D_ = !effect3D_;
        redraw(true);
    });
    button("Effect Filled For All Columns", [this] {
        filled_ = !filled_;
        redraw(true);
    });
    button("Invert Row/Column Access Methods", [this] {
        inverted_ = !inverted_;
        firstRow_ = firstColumn_ = 0;
        redraw(true);
    });
}

QAction* TGraphWindow::toolBarAction(const QString& name) const {
    for (QAction* action : toolBar_->actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

void TGraphWindow::copyToClipboard() {
    QApplication::clipboard()->setPixmap(view_->grab());
}

void TGraphWindow::setDataSource(data::TDataSource* source) {
    source_ = source;
}

void TGraphWindow::columnLayout() {
    columnNames_.clear();
    labels_.clear();
    cells_.clear();
    firstColumn_ = firstRow_ = 0;
    data::TTable* table = source_ ? source_->dataSet() : nullptr;
    if (!table || !table->active())
        return;
    const QStringList names = table->fieldNames();
    columnNames_ = names.mid(1);
    for (quint32 recno : table->recordNumbers()) {
        const QVector<QVariant> values = table->recordValues(recno);
        labels_.append(values.value(0).toString().trimmed());
        QVector<double> row;
        for (int c = 1; c < values.size(); ++c)
            row.append(values[c].toDouble());
        cells_.append(row);
    }
}

namespace {

// The new start of a window of `visible` (0 or less: all) over `total` entries after a move.
int movedStart(TGraphWindow::Move move, int start, int visible, int total) {
    const int last = std::max(0, visible > 0 ? total - visible : 0);
    switch (move) {
        case TGraphWindow::Move::First:
            return 0;
        case TGraphWindow::Move::Prior:
            return std::max(0, start - 1);
        case TGraphWindow::Move::Next:
            return std::min(start + 1, std::max(total - 1, 0));
        case TGraphWindow::Move::Last:
            return last;
    }
    return start;
}

}  // namespace

// With row/column access inverted the records run along the axis: a record move moves the columns'
// window and a column move the records', as nextRecord and nextColumn do.
void TGraphWindow::moveRecord(Move move) {
    if (inverted_)
        firstColumn_ = movedStart(move, firstColumn_, visibleColumns_, int(columnNames_.size()));
    else
        firstRow_ = movedStart(move, firstRow_, visibleRows_, int(labels_.size()));
}

void TGraphWindow::moveColumn(Move move) {
    if (inverted_)
        firstRow_ = movedStart(move, firstRow_, visibleRows_, int(labels_.size()));
    else
        firstColumn_ = movedStart(move, firstColumn_, visibleColumns_, int(columnNames_.size()));
}

void TGraphWindow::displayLessRows() {
    const int total = int(labels_.size());
    const int shown = visibleRows_ > 0 ? std::min(visibleRows_, total) : total;
    visibleRows_ = std::max(1, shown - 1);
}

void TGraphWindow::displayMoreRows() {
    const int total = int(labels_.size());
    if (visibleRows_ > 0)
        visibleRows_ = std::min(std::max(total, 1), visibleRows_ + 1);
}

void TGraphWindow::nextColumn() {
    const int columns = inverted_ ? int(labels_.size()) : int(columnNames_.size());
    if (inverted_)
        firstRow_ = std::min(firstRow_ + 1, std::max(columns - 1, 0));
    else
        firstColumn_ = std::min(firstColumn_ + 1, std::max(columns - 1, 0));
}

void TGraphWindow::nextRecord() {
    const int records = inverted_ ? int(columnNames_.size()) : int(labels_.size());
    if (inverted_)
        firstColumn_ = std::min(firstColumn_ + 1, std::max(records - 1, 0));
    else
        firstRow_ = std::min(firstRow_ + 1, std::max(records - 1, 0));
}

GraphPicture TGraphWindow::picture() const {
    GraphPicture p;
    p.type = type_;
    p.title = title_;
    p.legendVisible = legend_;
    const auto [r0, r1] = visibleSpan(firstRow_, visibleRows_, int(labels_.size()));
    const auto [c0, c1] = visibleSpan(firstColumn_, visibleColumns_, int(columnNames_.size()));
    if (type_ == ChartType::Pie) {
        if (c0 < c1) {
            p.seriesNames.append(columnNames_[c0]);
            p.values.append(QVector<double>());
            for (int r = r0; r < r1; ++r) {
                p.categories.append(labels_[r]);
                p.values[0].append(cells_[r].value(c0));
            }
        }
        return p;
    }
    if (!inverted_) {
        for (int c = c0; c < c1; ++c)
            p.categories.append(columnNames_[c]);
        for (int r = r0; r < r1; ++r) {
            p.seriesNames.append(labels_[r]);
            p.values.append(cells_[r].mid(c0, c1 - c0));
        }
    } else {
        for (int r = r0; r < r1; ++r)
            p.categories.append(labels_[r]);
        for (int c = c0; c < c1; ++c) {
            p.seriesNames.append(columnNames_[c]);
            QVector<double> series;
            for (int r = r0; r < r1; ++r)
                series.append(cells_[r].value(c));
            p.values.append(series);
        }
    }
    return p;
}

void TGraphWindow::redraw(bool erase) {
    QChart* old = view_->chart();
    QChart* chart = makeChart(picture(), filled_);
    applyEffects(chart, effect3D_, filled_);
    view_->setChart(chart);
    delete old;
    if (erase)
        view_->update();
}

bool TGraphWindow::printTo(QPrinter& printer) const {
    QChartView view;
    view.setRenderHint(QPainter::Antialiasing);
    QChart* chart = makeChart(picture(), filled_);
    applyEffects(chart, effect3D_, filled_);
    view.setChart(chart);
    view.resize(1000, 700);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    view.render(&painter);
    return painter.end();
}

QString TGraphWindow::print() {
    const QString name = QPrinterInfo::defaultPrinterName();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QString written;
    if (!name.isEmpty() && QPrinterInfo::availablePrinterNames().contains(name)) {
        printer.setPrinterName(name);
    } else {
        written = pdfPath(title_);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(written);
    }
    if (!printTo(printer))
        return {};
    return written.isEmpty() ? name : written;
}

}  // namespace chart
