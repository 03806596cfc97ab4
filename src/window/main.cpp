// morvelle: the desktop window. `morvelle FILE` hands FILE to the window once it is shown.
#include <QIcon>
#include <cstring>
#include <exception>
#include <iostream>

#include "platform/forms.h"
#include "platform/qt/qt_forms.h"
#include "window/Unit1.h"

namespace {

constexpr const char* usage =
    "Usage: morvelle [FILE]\n"
    "The Morvelle window: robust bounded-error parameter estimation with interval analysis.\n"
    "FILE, a measurement file, is opened at start as File > Open measurements opens it.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Qt's own options (-platform, -display, ...) are taken too. Without a display,\n"
    "morvelle-batch does the same work from the command line.\n";

}  // namespace

int main(int argc, char* argv[]) {
    // Answered before any window system is touched; "--" ends the options.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << usage;
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << "morvelle " MORVELLE_VERSION "\n";
            return 0;
        }
    }
    if (!platform::qt::display_available(argc, argv)) {
        std::cerr << "morvelle: no display; morvelle-batch runs without one\n";
        return 2;
    }
    try {
        platform::qt::application_binding binding(argc, argv);
        QIcon icon;
        for (int size : {16, 32, 48, 64, 128, 256})
            icon.addFile(QStringLiteral(":/icons/morvelle-%1.png").arg(size), QSize(size, size));
        QApplication::setWindowIcon(icon);
        platform::Application->Initialize();
        platform::Application->Title = "Morvelle";
        // The settings are found under the application's name: named before they are read.
        binding.apply_title();
        TForm1 form;
        Form1 = &form;
        form.restore_settings();
        platform::Application->CreateForm(form);
        platform::Application->Run();
        binding.close_forms();  // the widgets go before the form they show
        Form1 = nullptr;
    } catch (const std::exception& e) {
        platform::Application->ShowException(e);
    } catch (...) {
        platform::Application->ShowException("Unknown error");
    }
    return 0;
}
