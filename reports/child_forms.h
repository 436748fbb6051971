#pragma once
// The reporting windows live as children of the main window's multiple-document area when it has one,
// and as windows of their own otherwise (tests, a bare owner).

class QMdiSubWindow;
class QWidget;

namespace reports {

// The MDI frame holding `form`, or null when it stands alone.
QMdiSubWindow* frameOf(const QWidget* form);

// Shows a form beside `owner`: in its MDI area when it has one. The form is freed when closed.
void showChildForm(QWidget* owner, QWidget* form);

}  // namespace reports
