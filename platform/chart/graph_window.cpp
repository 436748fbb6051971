#include "platform/chart/graph_window.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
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
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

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

}  // namespace

TGraphWindow::TGraphWindow(QWidget* parent) : QWidget(parent), view_(new QChartView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setRenderHint(QPainter::Antialiasing);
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
    view_->setChart(makeChart(picture(), filled_));
    delete old;
    if (erase)
        view_->update();
}

bool TGraphWindow::printTo(QPrinter& printer) const {
    QChartView view;
    view.setRenderHint(QPainter::Antialiasing);
    view.setChart(makeChart(picture(), filled_));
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
