// The QApplication of a Qt test program, and a catcher for the modal error box.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <string>

namespace qt_test {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "morvelle-test";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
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
