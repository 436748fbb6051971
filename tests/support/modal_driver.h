#pragma once
// Drives modal dialogs in a test. Each step waits for the next modal dialog to open (one that was
// not already open), hands it to a function that fills it in and closes it (accept(), reject(), a
// button click), and then lets the code under test go on. Message boxes the dialog raises are
// answered by a ScriptedMessages in the test as usual.
//
//   ModalDriver driver;
//   driver.next<TfrmFind>([](TfrmFind& d) { d.edtKey->setText("77"); d.btnOK->click(); });
//   ShowFind(owner);                 // returns once the dialog is closed
//   EXPECT_TRUE(driver.done());

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>

class ModalDriver {
public:
    ModalDriver() = default;
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // The next modal dialog must be a Dialog; `act` fills and closes it.
    template <class Dialog>
    ModalDriver& next(std::function<void(Dialog&)> act) {
        steps_.push_back([act](QWidget* w) {
            auto* d = dynamic_cast<Dialog*>(w);
            if (!d)
                return false;
            act(*d);
            return true;
        });
        arm();
        return *this;
    }
    // Any modal widget; for dialogs whose class the test does not know.
    ModalDriver& nextAny(std::function<void(QWidget&)> act);

    bool done() const { return steps_.empty(); }

private:
    void arm();
    void poll();

    std::deque<std::function<bool(QWidget*)>> steps_;
    QPointer<QWidget> lastHandled_;
    QObject guard_;  // timers die with the driver
    bool armed_ = false;
    int polls_ = 0;
};
