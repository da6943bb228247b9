// One QApplication for the whole test program, on the offscreen platform unless another one is
// asked for, with the settings and the logs in a temporary folder.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        ASSERT_TRUE(home_.isValid());
        qputenv("XDG_CONFIG_HOME", home_.filePath("config").toLocal8Bit());
        qputenv("XDG_STATE_HOME", home_.filePath("state").toLocal8Bit());
        app_ = new QApplication(argc_, argv_);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home_.filePath("config"));
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QTemporaryDir home_;
    int argc_ = 1;
    char name_[8] = "test_ui";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
