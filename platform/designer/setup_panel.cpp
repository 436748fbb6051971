#include "platform/designer/setup_panel.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/designer/formula_palette.h"
#include "platform/designer/layout_canvas.h"
#include "platform/designer/report_areas.h"
#include "platform/ui/message_box.h"

namespace designer {
namespace {

// The field list: a field is dragged onto the page as its formula.
class FieldTree : public QTreeWidget {
protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        if (items.isEmpty() || !items.front()->parent())
            return nullptr;
        auto* data = new QMimeData;
        const QTreeWidgetItem* item = items.front();
        const QString kind = item->text(1) == QStringLiteral("M") ? QStringLiteral("M") : QStringLiteral("F");
        data->setData(QLatin1String(kFieldMimeType), (kind + item->data(0, Qt::UserRole).toString()).toUtf8());
        data->setText(item->data(0, Qt::UserRole).toString());
        return data;
    }
};

QTableWidget* grid(const QStringList& titles) {
    auto* g = new QTableWidget(0, int(titles.size()));
    g->setHorizontalHeaderLabels(titles);
    g->horizontalHeader()->setStretchLastSection(true);
    g->verticalHeader()->setVisible(false);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    return g;
}

QTableWidgetItem* cell(const QString& text, bool editable = true) {
    auto* item = new QTableWidgetItem(text);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QWidget* page(QWidget* main, const std::vector<QPushButton*>& buttons) {
    auto* w = new QWidget;
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(main, 1);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : buttons)
        row->addWidget(b);
    row->addStretch();
    layout->addLayout(row);
    return w;
}

QString text(QTableWidget* g, int row, int column) {
    const QTableWidgetItem* item = g->item(row, column);
    return item ? item->text().trimmed() : QString();
}

}  // namespace

SetupPanel::SetupPanel(DesignerDocument& document, QWidget* parent)
    : QTabWidget(parent), document_(document) {
    askFormula = [this](const QString& caption) {
        QDialog dialog(this);
        dialog.setWindowTitle(caption);
        auto* edit = new QLineEdit;
        auto* palette = new FormulaPalette(document_, false);
        palette->showFieldsOf(document_.definition());
        connect(palette, &FormulaPalette::picked, edit, [edit](const QString& text, int back) {
            edit->insert(text);
            edit->setCursorPosition(edit->cursorPosition() - back);
            edit->setFocus();
        });
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        auto* layout = new QVBoxLayout(&dialog);
        auto* label = new QLabel(QStringLiteral("&Formula (pick a field below or type it):"));
        label->setBuddy(edit);
        layout->addWidget(label);
        layout->addWidget(edit);
        layout->addWidget(palette, 1);
        layout->addWidget(buttons);
        dialog.resize(640, 360);
        return dialog.exec() == QDialog::Accepted ? edit->text().trimmed() : QString();
    };
    chooseTable = [this](const QStringList& choices) {
        bool ok = false;
        const QString chosen = QInputDialog::getItem(this, QStringLiteral("Add Table"),
                                                     QStringLiteral("Table:"), choices, 0, false, &ok);
        return ok ? chosen : QString();
    };
    addTab(tablesPage(), QStringLiteral("&Tables"));
    fields_ = new FieldTree;
    fields_->setHeaderLabels({QStringLiteral("Field"), QStringLiteral("Type")});
    // Whole names: the columns are as wide as what they hold, and the list scrolls sideways.
    fields_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    fields_->header()->setStretchLastSection(false);
    fields_->setDragEnabled(true);
    fields_->setDragDropMode(QAbstractItemView::DragOnly);
    fields_->setAccessibleName(QStringLiteral("Fields"));
    connect(fields_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->parent())
            emit fieldChosen(item->data(0, Qt::UserRole).toString(), item->text(1) == QStringLiteral("M"));
    });
    addTab(fields_, QStringLiteral("&Fields"));
    addTab(sortPage(), QStringLiteral("&Sort"));
    addTab(groupsPage(), QStringLiteral("&Groups"));
    reload();
}

QWidget* SetupPanel::tablesPage() {
    tables_ = grid({QStringLiteral("Alias"), QStringLiteral("File"), QStringLiteral("Linked to"),
                    QStringLiteral("By field")});
    tables_->setAccessibleName(QStringLiteral("Report tables"));
    auto* add = new QPushButton(QStringLiteral("&Add Table..."));
    auto* remove = new QPushButton(QStringLiteral("&Remove Table"));
    connect(add, &QPushButton::clicked, this, [this] {
        QStringList choices;
        for (const report::DictionaryTable& t : document_.dictionary().tables) {
            bool present = false;
            for (const report::TableRef& r : document_.definition().tables)
                present = present || r.alias.compare(t.alias, Qt::CaseInsensitive) == 0;
            if (!present)
                choices << t.alias;
        }
        const QString chosen = choices.isEmpty() ? QString() : chooseTable(choices);
        if (!chosen.isEmpty())
            addTable(chosen);
    });
    connect(remove, &QPushButton::clicked, this, [this] { removeTable(tables_->currentRow()); });
    connect(tables_, &QTableWidget::itemChanged, this, &SetupPanel::storeTables);
    return page(tables_, {add, remove});
}

QWidget* SetupPanel::sortPage() {
    sort_ = grid({QStringLiteral("Sort by"), QStringLiteral("Descending")});
    sort_->setAccessibleName(QStringLiteral("Sort keys"));
    auto* add = new QPushButton(QStringLiteral("A&dd Sort Key"));
    auto* remove = new QPushButton(QStringLiteral("Re&move Sort Key"));
    connect(add, &QPushButton::clicked, this, [this] {
        const QString formula = askFormula(QStringLiteral("Add Sort Key"));
        if (!formula.isEmpty())
            addSortKey(formula, false);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = sort_->currentRow();
        auto& keys = document_.definition().sort;
        if (row < 0 || row >= int(keys.size()))
            return;
        keys.erase(keys.begin() + row);
        document_.setModified();
        reload();
        emit changed();
    });
    connect(sort_, &QTableWidget::itemChanged, this, &SetupPanel::storeSort);
    return page(sort_, {add, remove});
}

QWidget* SetupPanel::groupsPage() {
    groups_ = grid({QStringLiteral("Group by (outermost first)")});
    groups_->setAccessibleName(QStringLiteral("Group keys"));
    auto* add = new QPushButton(QStringLiteral("Add &Group"));
    auto* remove = new QPushButton(QStringLiteral("Remove G&roup"));
    connect(add, &QPushButton::clicked, this, [this] {
        const QString formula = askFormula(QStringLiteral("Add Group"));
        if (!formula.isEmpty())
            addGroup(formula);
    });
    connect(remove, &QPushButton::clicked, this, [this] { removeGroup(groups_->currentRow()); });
    connect(groups_, &QTableWidget::itemChanged, this, &SetupPanel::storeGroups);
    return page(groups_, {add, remove});
}

void SetupPanel::reload() {
    loading_ = true;
    const report::ReportDefinition& d = document_.definition();
    tables_->setRowCount(int(d.tables.size()));
    for (int r = 0; r < int(d.tables.size()); ++r) {
        const report::TableRef& t = d.tables[size_t(r)];
        tables_->setItem(r, 0, cell(t.alias, false));
        tables_->setItem(r, 1, cell(t.file, false));
        tables_->setItem(r, 2, cell(t.linkFrom, r > 0));
        tables_->setItem(r, 3, cell(t.linkField, r > 0));
    }
    sort_->setRowCount(int(d.sort.size()));
    for (int r = 0; r < int(d.sort.size()); ++r) {
        sort_->setItem(r, 0, cell(d.sort[size_t(r)].formula));
        auto* down = cell(QString(), false);
        down->setFlags(down->flags() | Qt::ItemIsUserCheckable);
        down->setCheckState(d.sort[size_t(r)].descending ? Qt::Checked : Qt::Unchecked);
        sort_->setItem(r, 1, down);
    }
    groups_->setRowCount(int(d.groups.size()));
    for (int r = 0; r < int(d.groups.size()); ++r)
        groups_->setItem(r, 0, cell(d.groups[size_t(r)].formula));
    reloadFields();
    loading_ = false;
}

QSet<QString> SetupPanel::expandedTables() const {
    QSet<QString> open;
    for (int i = 0; i < fields_->topLevelItemCount(); ++i)
        if (fields_->topLevelItem(i)->isExpanded())
            open.insert(fields_->topLevelItem(i)->text(0).toUpper());
    return open;
}

void SetupPanel::reloadFields() {
    // The tables the user opened stay open, and the list where it was scrolled.
    const QSet<QString> open = expandedTables();
    const bool first = fields_->topLevelItemCount() == 0;
    const int scrolled = fields_->verticalScrollBar()->value();
    fields_->clear();
    for (const report::TableRef& t : document_.definition().tables) {
        auto* table = new QTreeWidgetItem(fields_, {t.alias, t.file});
        table->setExpanded(first || open.contains(t.alias.toUpper()));
        for (const report::FieldInfo& f : document_.fieldsOf(t.file)) {
            auto* item = new QTreeWidgetItem(table, {f.name, QString(QLatin1Char(f.type))});
            item->setData(0, Qt::UserRole, QStringLiteral("{%1.%2}").arg(t.alias, f.name));
        }
    }
    fields_->verticalScrollBar()->setValue(scrolled);
}

bool SetupPanel::addTable(const QString& alias) {
    if (!document_.addTable(alias))
        return false;
    reload();
    emit changed();
    return true;
}

void SetupPanel::removeTable(int row) {
    auto& tables = document_.definition().tables;
    if (row < 0 || row >= int(tables.size()))
        return;
    tables.erase(tables.begin() + row);
    if (!tables.empty())
        tables.front().linkFrom.clear(),
            tables.front().linkField.clear();  // the first table links to nothing
    document_.setModified();
    reload();
    emit changed();
}

void SetupPanel::addSortKey(const QString& formula, bool descending) {
    document_.definition().sort.push_back({formula, descending});
    document_.setModified();
    reload();
    emit changed();
}

void SetupPanel::addGroup(const QString& formula) {
    report::GroupLevel group;
    group.formula = formula;
    group.header.push_back(report::Section{20, {}, false, false});
    group.footer.push_back(report::Section{20, {}, false, false});
    document_.definition().groups.push_back(group);
    document_.setModified();
    reload();
    emit changed();
}

void SetupPanel::removeGroup(int index) {
    auto& groups = document_.definition().groups;
    if (index < 0 || index >= int(groups.size()))
        return;
    const auto holdsObjects = [](const report::Area& area) {
        return std::any_of(area.begin(), area.end(), [](const report::Section& s) { return !s.objects.empty(); });
    };
    if ((holdsObjects(groups[size_t(index)].header) || holdsObjects(groups[size_t(index)].footer)) &&
        ui::askConfirmation(QStringLiteral("Remove Group #%1 and the objects in its header and footer?").arg(index + 1),
                            ui::mbYes | ui::mbNo, QStringLiteral("Remove Group"), this) != ui::mbYes)
        return;
    groups.erase(groups.begin() + index);
    document_.setModified();
    reload();
    emit changed();
}

void SetupPanel::storeTables() {
    if (loading_)
        return;
    auto& tables = document_.definition().tables;
    for (int r = 1; r < tables_->rowCount() && r < int(tables.size()); ++r) {
        tables[size_t(r)].linkFrom = text(tables_, r, 2);
        tables[size_t(r)].linkField = text(tables_, r, 3).toUpper();
    }
    document_.setModified();
    emit changed();
}

void SetupPanel::storeSort() {
    if (loading_)
        return;
    auto& keys = document_.definition().sort;
    for (int r = 0; r < sort_->rowCount() && r < int(keys.size()); ++r) {
        keys[size_t(r)].formula = text(sort_, r, 0);
        const QTableWidgetItem* down = sort_->item(r, 1);
        keys[size_t(r)].descending = down && down->checkState() == Qt::Checked;
    }
    document_.setModified();
    emit changed();
}

void SetupPanel::storeGroups() {
    if (loading_)
        return;
    auto& groups = document_.definition().groups;
    for (int r = 0; r < groups_->rowCount() && r < int(groups.size()); ++r)
        groups[size_t(r)].formula = text(groups_, r, 0);
    document_.setModified();
    emit changed();
}

}  // namespace designer
