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
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLegendMarker>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QTemporaryFile>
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
#include <filesystem>

#include "platform/chart/graph_dialogs.h"
#include "platform/chart/graph_icons.h"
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
    return QDir(dir).absoluteFilePath(name + QStringLiteral(".pdf"));
}

// Empty when a file may be written at `path`; else what keeps it from being written.
QString folderProblem(const QString& path) {
    const QFileInfo folder(QFileInfo(path).absolutePath());
    const QString file = QDir::toNativeSeparators(path), name = QDir::toNativeSeparators(folder.filePath());
    if (!folder.exists())
        return QStringLiteral("File %1 could not be written: the folder %2 does not exist.").arg(file, name);
    if (!folder.isDir())
        return QStringLiteral("File %1 could not be written: %2 is not a folder.").arg(file, name);
    if (!folder.isWritable())
        return QStringLiteral("File %1 could not be written: the folder %2 cannot be written to.").arg(file, name);
    return {};
}

bool allWhole(const QVector<QVector<double>>& values) {
    for (const auto& row : values)
        for (double v : row)
            if (v != std::floor(v))
                return false;
    return true;
}

// The lowest and highest value the value axis must reach, never above 0 and never below it. Stacked
// bars pile each category's positive parts upward and its negative parts downward: the axis covers the
// tallest stack either way, not the tallest single part.
std::pair<double, double> valueSpan(const GraphPicture& p) {
    double low = 0, high = 0;
    if (p.type == ChartType::Stacked) {
        for (int c = 0; c < p.categories.size(); ++c) {
            double up = 0, down = 0;
            for (const auto& series : p.values) {
                const double v = series.value(c);
                (v > 0 ? up : down) += v;
            }
            high = std::max(high, up);
            low = std::min(low, down);
        }
        return {low, high};
    }
    for (const auto& row : p.values)
        for (double v : row) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    return {low, high};
}

// How many decimals `v` needs to be shown as it is (at most six).
int decimalsOf(double v) {
    for (int d = 0; d < 6; ++d) {
        const double scaled = v * std::pow(10.0, d);
        if (std::abs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, std::abs(scaled)))
            return d;
    }
    return 6;
}

// A label format that shows every tick first, first + step, ... up to `last` with the decimals the
// finest of them needs: a scale of 0 to 6 in four steps labels its ticks 1.5 and 4.5, not 1 and 4.
QString labelFormatFor(double first, double step, double last) {
    int decimals = decimalsOf(first);
    if (step > 0)
        for (int i = 1; first + i * step <= last + step * 1e-9 && i <= 1000; ++i)
            decimals = std::max(decimals, decimalsOf(first + i * step));
    return QStringLiteral("%.%1f").arg(decimals);
}

// Counts (work orders, items, people) are whole: a tick between two of them says nothing, and its
// label would show a fraction nobody can have. Ticks fall on whole steps of about eight to the axis.
void countAxis(QValueAxis& axis, double low, double high) {
    const double top = std::max(std::ceil(high * 1.05), low + 1);
    const double bottom = std::floor(low < 0 ? low * 1.05 : low);
    const double step = std::max(1.0, std::ceil((top - bottom) / 8));
    axis.setRange(bottom, bottom + step * std::ceil((top - bottom) / step));
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(bottom);
    axis.setTickInterval(step);
    axis.setLabelFormat(QStringLiteral("%d"));
}

// Sums of money: ticks on a round step (1, 2, 2.5 or 5 times a power of ten), about eight to the axis,
// from a multiple of the step at or below the lowest value to one at or above the highest.
void amountAxis(QValueAxis& axis, double low, double high) {
    if (high <= low)
        high = low + 1;
    const double rough = (high - low) / 8;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * power;
    for (double m : {1.0, 2.0, 2.5, 5.0})
        if (m * power >= rough) {
            step = m * power;
            break;
        }
    const double bottom = std::floor(low / step) * step;
    const double top = std::ceil(high / step) * step;
    axis.setRange(bottom, top);
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(bottom);
    axis.setTickInterval(step);
    axis.setLabelFormat(labelFormatFor(bottom, step, top));
}

// The user's own scale: its ends as given, the ticks the axis spaces evenly between them.
void fixedAxis(QValueAxis& axis, double low, double high) {
    axis.setTickType(QValueAxis::TicksFixed);
    axis.setRange(low, high);
    const int ticks = std::max(2, axis.tickCount());
    axis.setLabelFormat(labelFormatFor(low, (high - low) / (ticks - 1), high));
}

Qt::Alignment legendAlignment(LegendPlace place) {
    switch (place) {
        case LegendPlace::Bottom:
            return Qt::AlignBottom;
        case LegendPlace::Left:
            return Qt::AlignLeft;
        case LegendPlace::Right:
            return Qt::AlignRight;
        case LegendPlace::Top:
            break;
    }
    return Qt::AlignTop;
}

// Horizontal bars stand one group above the other. Qt draws a category's label on that axis only
// when the group is a good deal taller than the label, else as "..." (twelve months want some 30
// pixels each). So the axis keeps the labels' room but draws them clear, and they are drawn here
// instead, each centred on its group, in a font shrunk until a label fits its group (six points at
// least). Called again whenever the plot area changes.
void drawCategoryLabels(QChart& chart, QBarCategoryAxis& axis) {
    for (QGraphicsItem* child : chart.childItems())
        if (child->data(0).toString() == QLatin1String(kCategoryLabel))
            delete child;
    const QStringList names = axis.categories();
    const QRectF plot = chart.plotArea();
    if (names.isEmpty() || plot.height() <= 0 || !axis.labelsVisible())
        return;
    const double slot = plot.height() / double(names.size());
    QFont font = axis.labelsFont();
    if (font.pointSizeF() <= 0)
        font.setPointSizeF(QFontInfo(font).pointSizeF());
    while (font.pointSizeF() > 6 && QFontMetricsF(font).height() > slot)
        font.setPointSizeF(std::max(6.0, font.pointSizeF() - 0.5));
    const QFontMetricsF metrics(font);
    const double right = plot.left() - 6;
    for (int i = 0; i < names.size(); ++i) {
        const QString text = metrics.elidedText(names[i], Qt::ElideRight, std::max(right - 2, 10.0));
        auto* label = new QGraphicsSimpleTextItem(text, &chart);
        label->setData(0, QLatin1String(kCategoryLabel));
        label->setFont(font);
        label->setBrush(Qt::black);
        const double middle = plot.bottom() - (i + 0.5) * slot;
        label->setPos(right - metrics.horizontalAdvance(text), middle - metrics.height() / 2);
    }
}

QChart* makeChart(const GraphPicture& p, bool filled, const GraphLook& look) {
    auto* chart = new QChart;
    chart->setTitle(p.title);
    chart->legend()->setVisible(p.legendVisible || p.type == ChartType::Pie || p.seriesNames.size() > 1);
    chart->legend()->setAlignment(legendAlignment(look.legendPlace));
    // Month names and people's names are short: the legend shows them whole rather than cut.
    chart->legend()->setShowToolTips(true);
    if (p.type == ChartType::Pie) {
        auto* pie = new QPieSeries;
        for (int i = 0; i < p.categories.size(); ++i)
            pie->append(p.categories[i], p.values.isEmpty() ? 0.0 : std::max(0.0, p.values[0].value(i)));
        chart->addSeries(pie);
        return chart;
    }
    const auto [low, high] = valueSpan(p);
    auto* categories = new QBarCategoryAxis;
    categories->append(p.categories);
    auto* values = new QValueAxis;
    if (!look.yAutomatic && look.yMaximum > look.yMinimum)
        fixedAxis(*values, look.yMinimum, look.yMaximum);
    else if (allWhole(p.values))
        countAxis(*values, low, high);
    else
        amountAxis(*values, low, high * 1.05);
    values->setTitleText(look.yTitle);
    values->setGridLineVisible(look.yGrid);
    categories->setTitleText(look.xTitle);
    categories->setLabelsVisible(look.xLabels);
    const bool horizontal = p.type == ChartType::HorizontalBar;
    if (horizontal) {
        categories->setLabelsBrush(QBrush(Qt::transparent));
        QObject::connect(chart, &QChart::plotAreaChanged, categories,
                         [chart, categories] { drawCategoryLabels(*chart, *categories); });
    }
    chart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    if (p.type == ChartType::Line) {
        // Points sit at category positions 0..n-1, so a hidden value axis over that range lines them up.
        auto* positions = new QValueAxis;
        positions->setRange(-0.5, std::max<qsizetype>(p.categories.size(), 1) - 0.5);
        positions->setVisible(false);
        chart->addAxis(positions, Qt::AlignBottom);
        positions->setGridLineVisible(false);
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
    bars->setLabelsVisible(look.valueLabels);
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

// A legend above or below the graph lays its names out in one row and cuts every one ("M...") when
// they do not fit: it then goes to the side, where each name has a line of its own.
void fitLegend(QChart& chart, double width) {
    QLegend* legend = chart.legend();
    if (!legend->isVisible() || !(legend->alignment() & (Qt::AlignTop | Qt::AlignBottom)))
        return;
    const QFontMetricsF metrics(legend->font());
    double needed = 0;
    for (QLegendMarker* marker : legend->markers())
        needed += metrics.horizontalAdvance(marker->label()) + metrics.height() * 2.5;
    if (needed > width * 0.9)
        legend->setAlignment(legend->alignment() & Qt::AlignBottom ? Qt::AlignLeft : Qt::AlignRight);
}

}  // namespace

TGraphWindow::TGraphWindow(QWidget* parent)
    : QWidget(parent), view_(new QChartView(this)), toolBar_(new QToolBar(this)), hint_(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar_);
    layout->addWidget(view_);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMouseTracking(true);
    view_->viewport()->installEventFilter(this);
    view_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* setup = new QAction(QStringLiteral("Graph &Setup..."), view_);
    setup->setObjectName(QStringLiteral("Graph Setup"));
    connect(setup, &QAction::triggered, this, [this] { showGraphSetup(); });
    auto* printAction = new QAction(QStringLiteral("&Print Graph..."), view_);
    connect(printAction, &QAction::triggered, this, [this] {
        if (print().isEmpty() && !printError_.isEmpty())
            emit printFailed();
    });
    view_->addActions({setup, printAction});

    // Glyphs with the names as hints: sixteen captions never fit the window's width.
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar_->setIconSize(QSize(16, 16));
    auto button = [this](const char* name, auto act) {
        QAction* action = toolBar_->addAction(toolbarGlyph(QString::fromLatin1(name)), QString::fromLatin1(name));
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, act);
        // Qt keeps a tool bar's buttons out of the Tab chain; these have no menu that repeats them, so
        // a keyboard user reaches them by Tab and presses them with Space.
        if (QWidget* pressed = toolBar_->widgetForAction(action))
            pressed->setFocusPolicy(Qt::TabFocus);
    };
    button("Copy To Clipboard", [this] { copyToClipboard(); });
    button("Print Graph", [this] {
        if (print().isEmpty() && !printError_.isEmpty())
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

    // The fly-over hint: light yellow, the dialog font, a second's rest before it shows, three seconds on.
    hint_->setWindowFlags(Qt::ToolTip);
    hint_->setObjectName(QStringLiteral("flyOverHint"));
    hint_->setAutoFillBackground(true);
    QPalette palette = hint_->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 128));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Active, QPalette::WindowText));
    hint_->setPalette(palette);
    hint_->setMargin(2);
    hint_->setFrameStyle(QFrame::Box | QFrame::Plain);
    hint_->hide();
    hintDelay_.setSingleShot(true);
    hintDelay_.setInterval(1000);
    hintDuration_.setSingleShot(true);
    hintDuration_.setInterval(3000);
    connect(&hintDelay_, &QTimer::timeout, this, &TGraphWindow::showHint);
    connect(&hintDuration_, &QTimer::timeout, hint_, &QWidget::hide);
}

bool TGraphWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            showGraphSetup();
            return true;
        }
        if (event->type() == QEvent::MouseMove)
            pendingPlace_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (event->type() == QEvent::Leave) {
            hintDelay_.stop();
            hint_->hide();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TGraphWindow::hover(bool entered, const QString& text) {
    if (!entered) {
        hintDelay_.stop();
        hint_->hide();
        return;
    }
    pendingHint_ = text;
    if (pendingPlace_.isNull())
        pendingPlace_ = QCursor::pos();
    hintDelay_.start();
}

void TGraphWindow::showHint() {
    hint_->setText(pendingHint_);
    hint_->adjustSize();
    // Centred below the mouse.
    hint_->move(pendingPlace_ + QPoint(-hint_->width() / 2, 20));
    hint_->show();
    hintDuration_.start();
}

void TGraphWindow::connectHints(QChart* chart) {
    const auto number = [](double v) { return QLocale().toString(v, 'f', v == std::floor(v) ? 0 : 2); };
    for (QAbstractSeries* series : chart->series()) {
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(series)) {
            QStringList categories;
            for (QAbstractAxis* axis : bars->attachedAxes())
                if (auto* c = qobject_cast<QBarCategoryAxis*>(axis))
                    categories = c->categories();
            connect(bars, &QAbstractBarSeries::hovered, this,
                    [this, categories, number](bool status, int index, QBarSet* set) {
                        hover(status, QStringLiteral("%1, %2: %3")
                                          .arg(set->label(), categories.value(index), number(set->at(index))));
                    });
        } else if (auto* pie = qobject_cast<QPieSeries*>(series)) {
            connect(pie, &QPieSeries::hovered, this, [this, number](QPieSlice* slice, bool state) {
                hover(state, QStringLiteral("%1: %2").arg(slice->label(), number(slice->value())));
            });
        } else if (auto* line = qobject_cast<QLineSeries*>(series)) {
            const GraphPicture p = picture();
            connect(line, &QLineSeries::hovered, this, [this, line, p, number](const QPointF& point, bool state) {
                const int index = int(std::lround(point.x()));
                hover(state, QStringLiteral("%1, %2: %3")
                                 .arg(line->name(), p.categories.value(index),
                                      number(line->at(std::clamp(index, 0, int(line->count()) - 1)).y())));
            });
        }
    }
}

GraphSettings TGraphWindow::settings() const {
    GraphSettings s;
    s.title = title_;
    s.visibleRows = std::max(visibleRows_, 0);
    s.visibleColumns = std::max(visibleColumns_, 0);
    s.inverted = inverted_;
    s.effect3D = effect3D_;
    s.filled = filled_;
    s.legend = legend_;
    s.look = look_;
    return s;
}

void TGraphWindow::applySettings(const GraphSettings& s) {
    if (s.inverted != inverted_)
        firstRow_ = firstColumn_ = 0;
    title_ = s.title;
    visibleRows_ = s.visibleRows;
    visibleColumns_ = s.visibleColumns;
    inverted_ = s.inverted;
    effect3D_ = s.effect3D;
    filled_ = s.filled;
    legend_ = s.legend;
    look_ = s.look;
    redraw(true);
}

bool TGraphWindow::showGraphSetup() {
    GraphSettings s = settings();
    GraphSetupDialog dialog(s, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    applySettings(s);
    emit settingsApplied();
    return true;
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

GraphPicture TGraphWindow::picture(bool all) const {
    GraphPicture p;
    p.type = type_;
    p.title = title_;
    p.legendVisible = legend_;
    const auto [r0, r1] = visibleSpan(all ? 0 : firstRow_, all ? 0 : visibleRows_, int(labels_.size()));
    const auto [c0, c1] =
        visibleSpan(all ? 0 : firstColumn_, all ? 0 : visibleColumns_, int(columnNames_.size()));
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
    QChart* chart = makeChart(picture(), filled_, look_);
    applyEffects(chart, effect3D_, filled_);
    view_->setChart(chart);
    delete old;
    hintDelay_.stop();
    hint_->hide();
    connectHints(chart);
    if (erase)
        view_->update();
}

bool TGraphWindow::printTo(QPrinter& printer, const PrintGraphSettings& settings) const {
    printer.setPageMargins(QMarginsF(settings.left, settings.top, settings.right, settings.bottom),
                           QPageLayout::Inch);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // The painter's origin is the corner of the printable area, inside the margins.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    paintGraph(painter, QRect(QPoint(0, 0), page.size()), settings.all);
    return painter.end();
}

void TGraphWindow::paintGraph(QPainter& painter, const QRect& target, bool all) const {
    // Laid out as on a screen a thousand points wide of the target's shape, then scaled to fill it: the
    // chart is sized here, as a view that is never shown would not size it before it is drawn.
    const QSizeF logical(1000.0, std::max(1.0, 1000.0 * target.height() / std::max(target.width(), 1)));
    QGraphicsScene scene;
    QChart* chart = makeChart(picture(all), filled_, look_);
    applyEffects(chart, effect3D_, filled_);
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), logical));
    fitLegend(*chart, logical.width());
    // Laid out now, not at the next turn of the event loop, so what depends on the plot area is drawn.
    if (QGraphicsLayout* layout = chart->layout())
        layout->activate();
    scene.setSceneRect(QRectF(QPointF(0, 0), logical));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(target), scene.sceneRect(), Qt::IgnoreAspectRatio);
    painter.restore();
}

QString TGraphWindow::print() {
    printError_.clear();
    const QString name = QPrinterInfo::defaultPrinterName();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    if (name.isEmpty() || !QPrinterInfo::availablePrinterNames().contains(name)) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath(title_));
    } else {
        printer.setPrinterName(name);
    }
    PrintGraphDialog dialog(printer, printSettings_, this);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    if (toFile) {
        // Written beside and renamed into place: a failed print leaves no half file.
        const QString target = printer.outputFileName();
        printError_ = folderProblem(target);
        if (!printError_.isEmpty())
            return {};
        QTemporaryFile scratch(target + QStringLiteral(".XXXXXX"));
        if (!scratch.open()) {
            printError_ = QStringLiteral("File %1 could not be written: %2")
                              .arg(QDir::toNativeSeparators(target), scratch.errorString());
            return {};
        }
        scratch.close();
        printer.setOutputFileName(scratch.fileName());
        if (!printTo(printer, printSettings_)) {
            printError_ = QStringLiteral("The graph could not be printed");
            return {};
        }
        std::error_code error;
        std::filesystem::rename(scratch.fileName().toStdString(), target.toStdString(), error);
        if (error) {
            printError_ = QStringLiteral("File %1 could not be written: %2")
                              .arg(QDir::toNativeSeparators(target), QString::fromStdString(error.message()));
            return {};
        }
        scratch.setAutoRemove(false);
        return target;
    }
    if (!printTo(printer, printSettings_)) {
        printError_ = QStringLiteral("The graph could not be printed");
        return {};
    }
    return printer.printerName();
}

}  // namespace chart
