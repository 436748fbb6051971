#pragma once
// TDBNavigator: buttons that move through and edit a data source's data set.

#include <QMap>
#include <QPointer>
#include <QWidget>

#include "platform/data/data_source.h"

class QToolButton;

namespace ui {

enum class TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh
};

class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget* parent = nullptr);

    void setDataSource(data::TDataSource* source);
    data::TDataSource* dataSource() const { return source_; }
    void setVisibleButtons(const QList<TNavigateBtn>& buttons);
    // Delete asks the standard confirmation first (on by default).
    void setConfirmDelete(bool on) { confirmDelete_ = on; }
    QToolButton* button(TNavigateBtn which) const { return buttons_.value(which); }

    // Runs a button's command as a click would; lock refusals and engine errors are reported.
    void btnClick(TNavigateBtn which);

signals:
    // After a button's command ran (the forms' DBNavigatorClick).
    void clicked(ui::TNavigateBtn which);

private:
    void updateButtons();

    QPointer<data::TDataSource> source_;
    QMap<TNavigateBtn, QToolButton*> buttons_;
    bool confirmDelete_ = true;
};

}  // namespace ui
