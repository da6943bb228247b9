#pragma once
// Helpers for the window tests: answering modal boxes as a user would, and setting an
// environment variable for one test.
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace halvex::test {

// While alive, hands every modal window that opens to handle (once each), from the event
// loop that runs it. handle closes it.
class ModalHandler {
public:
    explicit ModalHandler(std::function<void(QWidget*)> handle);
    ~ModalHandler();
    int Handled() const { return handled_; }

private:
    void Poll();
    std::function<void(QWidget*)> handle_;
    QTimer timer_;
    QPointer<QWidget> last_;
    int handled_ = 0;
};

// A message box as the user saw it.
struct SeenBox {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;  // the button texts, in the order of the box's standard buttons
    bool onTop = false;
};

// Answers every message box that opens by clicking the button of answer (Escape for
// QMessageBox::NoButton), and records what each box showed.
class BoxAnswerer {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer);
    const std::vector<SeenBox>& Seen() const { return seen_; }

private:
    std::vector<SeenBox> seen_;
    ModalHandler handler_;
};

// Handles events until done says so or five seconds have passed; false then.
bool ProcessUntil(const std::function<bool()>& done);

// Sets (or, with nothing, removes) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace halvex::test
