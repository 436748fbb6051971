// The workstation window's Graphic page: a picture of the workstation (or of where it stands) named
// by GRAPHIC, shown at its own size and centred, or stretched over the page.

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "inventory/dm_inv.h"
#include "inventory/inv_detail.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/db_controls.h"
#include "platform/ui/message_box.h"
#include "platform/xbase/file_names.h"

using inventory::dmInv;

namespace {

// GRAPHIC is read and written on the current record of dmInv->tblWorkStat, the workstation this
// window works on.
data::TField* graphicField() {
    return dmInv->tblWorkStat->fieldByName(QStringLiteral("GRAPHIC"));
}

// Icons keep their own size: stretching one makes no sense.
bool isIcon(const QString& path) {
    // The test looks only at the stored name: " C:\PICS\DESK.ico " counts as an icon after
    // trimming and upper-casing.
    return path.trimmed().toUpper().endsWith(QLatin1String(".ICO"));
}

}  // namespace

QString TfrmInvDetail::chooseGraphicFileWithDialog(QWidget* owner) {
    QFileDialog dialog(owner, QStringLiteral("Open Graphic File"));
    dialog.setNameFilter(QStringLiteral("Graphic Files (*.bmp *.BMP *.ico *.Ico *.ICO)"));
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    // Only a file that exists can be chosen; when no extension is typed, bmp is added.
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Cancel, or an accept with nothing selected, gives an empty string, which
    // btnBrowseGraphicClick takes as no change.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QWidget* TfrmInvDetail::buildGraphic() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsGraphic"));
    editGraphic = new ui::TDBEdit(page);
    editGraphic->setObjectName(QStringLiteral("dbeditGRAPHIC"));
    editGraphic->setDataSource(dmInv->dsWorkStat);
    editGraphic->setDataField(QStringLiteral("GRAPHIC"));
    btnBrowseGraphic = new QPushButton(QStringLiteral("..."), page);
    btnBrowseGraphic->setObjectName(QStringLiteral("btnBrowseGraphic"));
    btnBrowseGraphic->setAutoDefault(false);
    cbStretch = new QCheckBox(QStringLiteral("Stretch Image"), page);
    cbStretch->setObjectName(QStringLiteral("cbStretch"));
    imgGraphic = new QLabel(page);
    imgGraphic->setObjectName(QStringLiteral("imgGraphic"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Graphic File:"), page));
    top->addWidget(editGraphic, 1);
    top->addWidget(btnBrowseGraphic);
    top->addWidget(cbStretch);
    // The picture sits in a grid cell of its own, added to the page's layout second, after the top
    // row; cbStretchClick reaches it as item 1 of that layout, so this order has to stay.
    auto* picture = new QGridLayout;
    picture->addWidget(imgGraphic, 0, 0, Qt::AlignCenter);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addLayout(picture, 1);

    connect(btnBrowseGraphic, &QPushButton::clicked, this, &TfrmInvDetail::btnBrowseGraphicClick);
    // Each toggle reapplies the sizing; loadGraphic reapplies it for each picture it loads.
    connect(cbStretch, &QCheckBox::toggled, this, &TfrmInvDetail::cbStretchClick);
    return page;
}

void TfrmInvDetail::loadGraphic() {
    QString stored;
    try {
        // A field that cannot be read counts as no file named, which gives an empty picture.
        stored = graphicField()->asString().trimmed();
    } catch (const std::exception&) {
    }
    QPixmap picture;
    if (!stored.isEmpty()) {
        // The stored name goes through xbase::resolvePath before loading, so the name kept in the
        // table need not be the path opened.
        const auto path = xbase::resolvePath(stored.toStdString());
        picture.load(QString::fromStdString(path.string()));  // unreadable: no picture
    }
    // An empty pixmap clears the picture left from the previous record.
    imgGraphic->setPixmap(picture);
    // The check box keeps its checked state while disabled, so stretching applies again when a
    // bitmap is shown later.
    cbStretch->setEnabled(!isIcon(stored));
    // Called here because cbStretchClick reads both the enabled state just set and the new
    // pixmap's size.
    cbStretchClick();
}

void TfrmInvDetail::cbStretchClick() {
    // A check counts only while the box is enabled, so an icon is always shown at its own size.
    const bool stretch = cbStretch->isEnabled() && cbStretch->isChecked();
    auto* picture = static_cast<QGridLayout*>(tsGraphic->layout()->itemAt(1)->layout());
    imgGraphic->setScaledContents(stretch);
    if (stretch) {
        imgGraphic->setMinimumSize(0, 0);
        imgGraphic->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // An Ignored size policy lets the label take the whole grid cell whatever the pixmap's
        // size, and scaled contents draws the picture over it.
        imgGraphic->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        picture->setAlignment(imgGraphic, Qt::Alignment());
    } else {
        // Without stretching the label is fixed to the pixmap's size (0 by 0 when there is none)
        // and centred; e.g. a 320 by 200 bitmap gets a 320 by 200 label in the middle of the page.
        const QSize own = imgGraphic->pixmap().size();
        imgGraphic->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        imgGraphic->setFixedSize(own);
        picture->setAlignment(imgGraphic, Qt::AlignCenter);
    }
}

void TfrmInvDetail::btnBrowseGraphicClick() {
    // With no chooser set the button does nothing.
    const QString chosen = chooseGraphicFile ? chooseGraphicFile(this) : QString();
    if (chosen.isEmpty())
        return;
    try {
        data::TField* field = graphicField();
        // A longer path would be cut short in the table and name another file, or none.
        if (chosen.size() > field->size()) {
            ui::showWarning(QStringLiteral("The path of the graphic file is longer than %1 characters and "
                                           "cannot be stored. Please move the file to a shorter path.")
                                .arg(field->size()),
                            {}, this);
            return;
        }
        // The record is put in edit only from browse; a workstation already in edit or being added
        // keeps its pending changes, and the path joins them.
        if (dmInv->tblWorkStat->state() == data::TDataSetState::dsBrowse)
            dmInv->tblWorkStat->edit();
        field->setAsString(chosen);
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()), {}, this);
        return;
    }
    // Reached only after the field is set, so the page shows the new file at once.
    loadGraphic();
}
