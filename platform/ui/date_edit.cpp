#include "platform/ui/date_edit.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/data/short_date.h"
#include "platform/ui/message_box.h"

namespace ui {

TDateEdit::TDateEdit(QWidget* parent)
    : QWidget(parent),
      edit_(new QLineEdit(this)),
      button_(new QToolButton(this)),
      popup_(new QFrame(this, Qt::Popup)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(edit_);
    row->addWidget(button_);
    button_->setText(QStringLiteral("..."));
    button_->setFocusPolicy(Qt::NoFocus);
    // Never narrower than a whole date: a squeezed field showed only its last digits ("026").
    QStyleOptionFrame frame;
    frame.initFrom(edit_);
    const int text = edit_->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000"));
    edit_->setMinimumWidth(
        edit_->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, QSize(text, 0), edit_).width());
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);

    popup_->setFrameShape(QFrame::Box);
    auto* column = new QVBoxLayout(popup_);
    column->setContentsMargins(2, 2, 2, 2);
    calendar_ = new QCalendarWidget(popup_);
    auto* noDate = new QPushButton(QStringLiteral("No date"), popup_);
    noDate->setObjectName(QStringLiteral("btnNoDate"));
    column->addWidget(calendar_);
    column->addWidget(noDate);

    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::editingFinished, this, &TDateEdit::commitText);
    connect(button_, &QToolButton::clicked, this, &TDateEdit::showPopup);
    connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& d) {
        hidePopup();
        userSet(d);
    });
    connect(calendar_, &QCalendarWidget::activated, this, [this](const QDate& d) {
        hidePopup();
        userSet(d);
    });
    connect(noDate, &QPushButton::clicked, this, [this] {
        hidePopup();
        userSet(QDate());
    });
}

TDateEdit::~TDateEdit() {
    // The line edit outlives this part of the object and loses the focus as it goes: what it then
    // reports must not reach a date edit that is already half destroyed.
    disconnect(edit_, nullptr, this, nullptr);
    edit_->removeEventFilter(this);
}

void TDateEdit::setDate(const QDate& date) {
    const QDate next = date.isValid() ? date : QDate();
    const bool changed = next != date_;
    date_ = next;
    showDate();
    if (changed)
        emit dateChanged(date_);
}

QString TDateEdit::text() const {
    return data::formatShortDate(date_);
}

void TDateEdit::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    edit_->setReadOnly(readOnly);
    button_->setEnabled(!readOnly);
}

void TDateEdit::showPopup() {
    if (readOnly_ || !isEnabled())
        return;
    calendar_->setSelectedDate(date_.isValid() ? date_ : QDate::currentDate());
    popup_->adjustSize();
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    calendar_->setFocus();
}

void TDateEdit::hidePopup() {
    popup_->hide();
}

void TDateEdit::userSet(const QDate& date) {
    const QDate before = date_;
    setDate(date);
    if (date_ != before)
        emit userChangedDate(date_);
}

void TDateEdit::showDate() {
    const QString shown = text();
    if (edit_->text() != shown)
        edit_->setText(shown);
}

// The window was shown and is now being closed (or was closed): the focus leaving the line edit is
// then not the user finishing the date.
bool TDateEdit::windowClosed() const {
    const QWidget* w = window();
    return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

void TDateEdit::commitText() {
    // Closing a window takes the focus from a date half typed: it is dropped, neither reported nor
    // taken, as whatever closed the window has already decided without it.
    if (readOnly_)
        return;
    if (windowClosed()) {
        showDate();
        return;
    }
    const QString typed = edit_->text().trimmed();
    if (typed.isEmpty()) {
        userSet(QDate());
        return;
    }
    const QDate parsed = data::parseShortDate(typed);
    if (!parsed.isValid()) {
        // A wrong date is never taken silently: say so and keep the previous value.
        showDate();
        showError(QStringLiteral("'%1' is not a valid date.").arg(typed), {}, this);
        return;
    }
    userSet(parsed);
    showDate();
}

bool TDateEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Alt+Down opens the calendar as in a combo box.
        if (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) {
            showPopup();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TDateEdit::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        hidePopup();
    QWidget::changeEvent(event);
}

}  // namespace ui
