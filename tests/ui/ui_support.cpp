/*
 * Answers modal windows from within the event loops that block on them. A zero-interval timer
 * polls for the active modal widget and passes a newly seen one to a callback; for message boxes
 * the callback records the contents, then clicks a button or sends Escape. The remaining helpers
 * pump events up to a deadline and put environment variables back when a scope ends.
 */
#include "ui_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdlib>

namespace halvex::test {

ModalHandler::ModalHandler(std::function<void(QWidget*)> handle) : handle_(std::move(handle)) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
}

ModalHandler::~ModalHandler() { timer_.stop(); }

bool ProcessUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void ModalHandler::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == last_ || !modal->isVisible()) return;
    // Noted before handle_ runs, so later polls skip this window. As a QPointer, last_ turns null
    // when the window is destroyed, and a new window at the same address still counts as new.
    last_ = modal;
    ++handled_;
    handle_(modal);
}

BoxAnswerer::BoxAnswerer(QMessageBox::StandardButton answer)
    : handler_([this, answer](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          if (!box) return;
          SeenBox seen{
              box->text(), box->windowTitle(), box->icon(), {}, box->windowFlags().testFlag(Qt::WindowStaysOnTopHint)};
          for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
          seen_.push_back(seen);
          if (QAbstractButton* button = box->button(answer)) {
              button->click();
          } else {
              QTest::keyClick(box, Qt::Key_Escape);
          }
      }) {}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
}

}  // namespace halvex::test
