#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "platform/data/errors.h"
#include "platform/ui/message_box.h"

namespace ui {
namespace {

struct ButtonInfo {
    TNavigateBtn which;
    const char* text;
    const char* name;  // what assistive tools call it: the symbol says nothing when read out
    const char* hint;
};

constexpr ButtonInfo kButtons[] = {
    {TNavigateBtn::nbFirst, "|<", "First", "First record"},
    {TNavigateBtn::nbPrior, "<", "Prior", "Prior record"},
    {TNavigateBtn::nbNext, ">", "Next", "Next record"},
    {TNavigateBtn::nbLast, ">|", "Last", "Last record"},
    {TNavigateBtn::nbInsert, "+", "Insert", "Insert record"},
    {TNavigateBtn::nbDelete, "-", "Delete", "Delete record"},
    {TNavigateBtn::nbEdit, "^", "Edit", "Edit record"},
    {TNavigateBtn::nbPost, "\u2713", "Post", "Post edit"},
    {TNavigateBtn::nbCancel, "x", "Cancel", "Cancel edit"},
    {TNavigateBtn::nbRefresh, "\u21bb", "Refresh", "Refresh data"},
};

}  // namespace

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const auto& info : kButtons) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromUtf8(info.text));
        b->setToolTip(QString::fromLatin1(info.hint));
        b->setAccessibleName(QString::fromLatin1(info.name));
        // Tab reaches the buttons; a click leaves the focus where it was, in the grid or field being
        // edited, so the edit is not ended by the press that is meant to post or cancel it.
        b->setFocusPolicy(Qt::TabFocus);
        row->addWidget(b);
        buttons_.insert(info.which, b);
        const TNavigateBtn which = info.which;
        connect(b, &QToolButton::clicked, this, [this, which] { btnClick(which); });
    }
    updateButtons();
}

void TDBNavigator::setDataSource(data::TDataSource* source) {
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &data::TDataSource::stateChange, this, &TDBNavigator::updateButtons);
        connect(source_, &data::TDataSource::dataChange, this, &TDBNavigator::updateButtons);
        connect(source_, &data::TDataSource::layoutChange, this, &TDBNavigator::updateButtons);
    }
    updateButtons();
}

void TDBNavigator::setVisibleButtons(const QList<TNavigateBtn>& visible) {
    for (auto it = buttons_.begin(); it != buttons_.end(); ++it)
        it.value()->setVisible(visible.contains(it.key()));
}

void TDBNavigator::updateButtons() {
    data::TTable* t = source_ ? source_->dataSet() : nullptr;
    const bool active = t && t->active();
    const bool browsing = active && t->state() == data::TDataSetState::dsBrowse;
    const bool editing = active && !browsing;
    const bool canModify = active && !t->readOnly();
    const bool empty = !active || t->isEmpty();
    buttons_[TNavigateBtn::nbFirst]->setEnabled(active && !t->bof());
    buttons_[TNavigateBtn::nbPrior]->setEnabled(active && !t->bof());
    buttons_[TNavigateBtn::nbNext]->setEnabled(active && !t->eof());
    buttons_[TNavigateBtn::nbLast]->setEnabled(active && !t->eof());
    buttons_[TNavigateBtn::nbInsert]->setEnabled(canModify);
    buttons_[TNavigateBtn::nbDelete]->setEnabled(canModify && !empty);
    buttons_[TNavigateBtn::nbEdit]->setEnabled(canModify && browsing && !empty);
    buttons_[TNavigateBtn::nbPost]->setEnabled(editing);
    buttons_[TNavigateBtn::nbCancel]->setEnabled(editing);
    buttons_[TNavigateBtn::nbRefresh]->setEnabled(active);
}

void TDBNavigator::btnClick(TNavigateBtn which) {
    data::TTable* t = source_ ? source_->dataSet() : nullptr;
    if (!t || !t->active())
        return;
    try {
        switch (which) {
            case TNavigateBtn::nbFirst:
                t->first();
                break;
            case TNavigateBtn::nbPrior:
                t->prior();
                break;
            case TNavigateBtn::nbNext:
                t->next();
                break;
            case TNavigateBtn::nbLast:
                t->last();
                break;
            case TNavigateBtn::nbInsert:
                t->insert();
                break;
            case TNavigateBtn::nbEdit:
                t->edit();
                break;
            case TNavigateBtn::nbPost:
                t->post();
                break;
            case TNavigateBtn::nbCancel:
                t->cancel();
                break;
            case TNavigateBtn::nbRefresh:
                t->refresh();
                break;
            case TNavigateBtn::nbDelete:
                if (confirmDelete_ &&
                    askConfirmation(QStringLiteral("Delete record?"), mbOK | mbCancel, {}, this) != mbOK)
                    return;
                t->deleteRecord();
                break;
        }
    } catch (const data::Abort&) {
        return;
    } catch (const xbase::Error& e) {
        showError(QString::fromStdString(e.what()), {}, this);
        return;
    }
    emit clicked(which);
}

}  // namespace ui
