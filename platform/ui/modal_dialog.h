#pragma once
// Dialogs are opened by a small procedure per dialog that creates the form, shows it modally and frees
// it. showModal does the middle and the last step so the procedure reads as it is meant:
//
//   bool PickDate(QWidget* owner, QDate& date) {
//       return ui::showModal(std::make_unique<TfrmPickDate>(owner), [&](TfrmPickDate& f) {
//           f.deDate->setDate(date);
//       }, [&](TfrmPickDate& f) { date = f.deDate->date(); }) == QDialog::Accepted;
//   }

#include <QDialog>
#include <functional>
#include <memory>
#include <type_traits>

namespace ui {

template <class Form>
int showModal(std::unique_ptr<Form> form, const std::function<void(std::type_identity_t<Form>&)>& before = {},
              const std::function<void(std::type_identity_t<Form>&)>& afterOk = {}) {
    form->setAttribute(Qt::WA_DeleteOnClose, false);  // the procedure frees it, not the close
    if (before)
        before(*form);
    const int result = form->exec();
    if (result == QDialog::Accepted && afterOk)
        afterOk(*form);
    return result;
}

}  // namespace ui
