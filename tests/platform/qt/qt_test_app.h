// The QApplication of a Qt test program, and a catcher for the modal error box.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <string>

namespace qt_test {

// The application lives from the first test to the end of the test program, and goes before
// the program's exit handlers run (Qt's devices must not be destroyed after them).
class application_environment : public testing::Environment {
  public:
    static QApplication& get() {
        static int argc = 1;
        static char name[] = "morvelle-test";
        static char* argv[] = {name, nullptr};
        if (!instance_) instance_ = new QApplication(argc, argv);
        return *instance_;
    }
    void TearDown() override {
        delete instance_;
        instance_ = nullptr;
    }

  private:
    static inline QApplication* instance_ = nullptr;
};

inline const bool application_environment_registered =
    (testing::AddGlobalTestEnvironment(new application_environment), true);

inline QApplication& app() {
    return application_environment::get();
}

// Runs action; every message box that opens meanwhile is read and closed. Returns the texts.
inline std::vector<std::string> catch_message_boxes(const std::function<void()>& action) {
    std::vector<std::string> texts;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts.push_back(box->text().toStdString());
            box->accept();
        }
    });
    poll.start();
    action();
    poll.stop();
    return texts;
}

}  // namespace qt_test
