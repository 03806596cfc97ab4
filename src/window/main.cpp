// morvelle: the desktop window. `morvelle FILE` hands FILE to the window once it is shown.
#include <QIcon>
#include <exception>

#include "platform/forms.h"
#include "platform/qt/qt_forms.h"
#include "window/Unit1.h"

int main(int argc, char* argv[]) {
    try {
        platform::qt::application_binding binding(argc, argv);
        QIcon icon;
        for (int size : {16, 32, 48, 64, 128, 256})
            icon.addFile(QStringLiteral(":/icons/morvelle-%1.png").arg(size), QSize(size, size));
        QApplication::setWindowIcon(icon);
        platform::Application->Initialize();
        platform::Application->Title = "Morvelle";
        TForm1 form;
        Form1 = &form;
        form.restore_custom_model();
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
