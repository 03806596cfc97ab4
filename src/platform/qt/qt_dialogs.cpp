// The dialogs of platform/dialogs.h as Qt dialogs.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "platform/qt/qt_forms.h"

namespace platform::qt {

namespace {

QString qstr(const std::string& s) {
    return QString::fromStdString(s);
}

QWidget* dialog_parent() {
    return QApplication::activeWindow();
}

QString path_text(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

// Qt's file dialogs return an empty string when the user cancels, which becomes "none" here.
std::optional<std::filesystem::path> chosen(const QString& file) {
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
}

void show_message_box(message_kind kind, const std::string& title, const std::string& text) {
    const QMessageBox::Icon icon = kind == message_kind::error     ? QMessageBox::Critical
                                   : kind == message_kind::warning ? QMessageBox::Warning
                                                                   : QMessageBox::Information;
    QString caption = qstr(title);
    if (caption.isEmpty()) caption = QCoreApplication::applicationName();
    QMessageBox box(icon, caption, qstr(text), QMessageBox::Ok, dialog_parent());
    box.setObjectName(QStringLiteral("message_box"));
    box.exec();
}

// The line edits (or lists, for a field of choices) of a fields_request with an error line under
// each, the rows shown as the fields' texts say, and OK enabled only while every check passes.
std::optional<std::vector<std::string>> fields_dialog(const fields_request& request) {
    QDialog dialog(dialog_parent());
    dialog.setObjectName(QStringLiteral("fields_dialog"));
    dialog.setWindowTitle(qstr(request.title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // One reader for each field, in the order of request.fields, so that line edits and lists are
    // read alike. The same index also names the form row and the field's entry in error_labels.
    std::vector<std::function<QString()>> texts_of;
    std::vector<QLabel*> error_labels;
    auto error_label = [&dialog] {
        auto* l = new QLabel(&dialog);
        l->setStyleSheet(QStringLiteral("color: #b00000"));
        l->setWordWrap(true);
        l->hide();
        return l;
    };
    // Declared before the widgets because their signal handlers hold a reference to it, and filled
    // in only once the buttons exist. Each field gets its first text before its signal is
    // connected; otherwise the signal would call an empty std::function, which throws.
    std::function<void()> recheck;
    for (const text_field& field : request.fields) {
        auto* under = new QVBoxLayout;
        under->setContentsMargins(0, 0, 0, 0);
        if (field.choices.empty()) {
            auto* edit = new QLineEdit(qstr(field.text), &dialog);
            under->addWidget(edit);
            texts_of.push_back([edit] { return edit->text(); });
            QObject::connect(edit, &QLineEdit::textChanged, &dialog, [&recheck] { recheck(); });
        } else {
            auto* list = new QComboBox(&dialog);
            for (const std::string& c : field.choices) list->addItem(qstr(c));
            // The list is not editable, so this selects the entry equal to the text. When none is
            // equal the first entry stays current, and that is what the dialog returns.
            list->setCurrentText(qstr(field.text));
            under->addWidget(list);
            texts_of.push_back([list] { return list->currentText(); });
            QObject::connect(list, &QComboBox::currentTextChanged, &dialog,
                             [&recheck] { recheck(); });
        }
        QLabel* error = error_label();
        under->addWidget(error);
        // The editor and its error label share one row, so hiding the row hides both.
        form->addRow(qstr(field.label), under);
        error_labels.push_back(error);
    }
    QLabel* overall = error_label();
    layout->addWidget(overall);
    // The last label belongs to the request as a whole. With two fields there are three labels,
    // and request.errors must return at least three strings, since recheck indexes them without a
    // check.
    error_labels.push_back(overall);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto texts = [&texts_of] {
        std::vector<std::string> t;
        for (const auto& text : texts_of) t.push_back(text().toStdString());
        return t;
    };
    // Runs after each change. It hands all the texts to the request at once, so an error or the
    // visibility of one row can depend on another field. The captured locals stay alive because
    // exec() runs inside this function.
    recheck = [&] {
        const std::vector<std::string> now = texts();
        const std::vector<std::string> errors = request.errors(now);
        bool ok = true;
        bool rows_changed = false;
        for (std::size_t i = 0; i < request.fields.size(); ++i) {
            const bool show = request.shown(i, now);
            // The old state has to be read before setRowVisible changes it; only a real change
            // leads to a resize below.
            rows_changed |= form->isRowVisible(static_cast<int>(i)) != show;
            form->setRowVisible(static_cast<int>(i), show);
        }
        for (std::size_t i = 0; i < error_labels.size(); ++i) {
            error_labels[i]->setText(qstr(errors[i]));
            // An error of several lines points into the text with a caret: fixed-width
            // letters keep the caret under its place.
            const bool caret = errors[i].find('\n') != std::string::npos;
            error_labels[i]->setFont(caret ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                           : dialog.font());
            // Wrapping would break the line of text above the caret and put the caret under the
            // wrong letter.
            error_labels[i]->setWordWrap(!caret);
            error_labels[i]->setVisible(!errors[i].empty());
            // A message for a hidden row disables OK as well, so a request should return an empty
            // error for a field it does not show.
            if (!errors[i].empty()) ok = false;
        }
        buttons->button(QDialogButtonBox::Ok)->setEnabled(ok);
        if (rows_changed && dialog.isVisible()) {
            // Fits the rows that came or went, once the layout has taken them in (before it
            // is shown the dialog takes its size from the layout anyway).
            layout->invalidate();
            layout->activate();
            // Only the height follows the layout; the width stays as the user may have set it.
            dialog.resize(dialog.width(), dialog.sizeHint().height());
        }
    };
    // Sets the rows, messages and OK button for the proposed texts before the dialog first
    // appears.
    recheck();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The widgets live until dialog goes out of scope, so they can still be read after exec().
    // Hidden rows are included, which keeps result[i] the text of request.fields[i].
    return texts();
}

}  // namespace

// Builds Qt's filter syntax: a filter "Images" with the patterns "*.png" and "*.bmp" becomes
// "Images (*.png *.bmp)", and further filters follow after ";;".
QString to_qt_filters(const std::vector<file_filter>& filters) {
    QStringList entries;
    for (const file_filter& f : filters) {
        QStringList patterns;
        for (const std::string& p : f.patterns) patterns << qstr(p);
        entries << qstr(f.name) + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
    }
    return entries.join(QStringLiteral(";;"));
}

// Fills the shared hook table, so that code calling dialogs() needs no Qt types. Each hook looks
// up the active window when it is called, not when it is installed.
void install_dialogs() {
    dialog_hooks& d = dialogs();
    d.message = show_message_box;
    // Only the Yes button gives true; closing the box or pressing Escape counts as No.
    d.confirm = [](const std::string& title, const std::string& question) {
        return QMessageBox::question(dialog_parent(), qstr(title), qstr(question)) ==
               QMessageBox::Yes;
    };
    d.open_file = [](const std::string& title, const std::vector<file_filter>& filters,
                     const std::filesystem::path& start) {
        return chosen(QFileDialog::getOpenFileName(dialog_parent(), qstr(title), path_text(start),
                                                   to_qt_filters(filters)));
    };
    d.save_file = [](const std::string& title, const std::vector<file_filter>& filters,
                     const std::filesystem::path& proposed) {
        QString selected;
        QString file = QFileDialog::getSaveFileName(
            dialog_parent(), qstr(title), path_text(proposed), to_qt_filters(filters), &selected);
        // A name typed without an extension takes the chosen type's ("*.pdf": ".pdf").
        if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty()) {
            for (const file_filter& f : filters) {
                // Qt reports the chosen type as its filter text, so each filter is turned into the
                // same text again to find the one that was picked.
                if (to_qt_filters({f}) != selected || f.patterns.empty()) continue;
                const std::string& pattern = f.patterns.front();
                // Only a plain extension is appended: "*.tar.gz" adds ".tar.gz", while "*.*" and
                // "*.jp?g" contain a wildcard after the dot and leave the name alone.
                if (pattern.rfind("*.", 0) == 0 &&
                    pattern.find_first_of("*?[", 2) == std::string::npos)
                    file += qstr(pattern.substr(1));
            }
        }
        return chosen(file);
    };
    d.folder = [](const std::string& title, const std::filesystem::path& start) {
        return chosen(
            QFileDialog::getExistingDirectory(dialog_parent(), qstr(title), path_text(start)));
    };
    d.ask_number = [](const number_request& r) -> std::optional<double> {
        bool ok = false;
        const double value = QInputDialog::getDouble(dialog_parent(), qstr(r.title), qstr(r.label),
                                                     r.proposed, r.min, r.max, r.decimals, &ok);
        // getDouble returns a number even after Cancel, so only the flag tells the two cases
        // apart.
        if (!ok) return std::nullopt;
        return value;
    };
    d.ask_fields = fields_dialog;
    d.about = [](const std::string& title, const std::string& text) {
        QMessageBox::about(dialog_parent(), qstr(title), qstr(text));
    };
}

// Resets every hook to its default, including those that install_dialogs did not set.
void remove_dialogs() {
    dialogs() = {};
}

}  // namespace platform::qt
