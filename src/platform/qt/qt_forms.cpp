#include "platform/qt/qt_forms.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <bit>
#include <exception>

namespace platform::qt {

QString to_display_text(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            shown += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            shown += text[i];
        }
    }
    return QString::fromStdString(shown);
}

std::string from_display_text(const QString& text) {
    const std::string shown = text.toStdString();
    std::string result;
    result.reserve(shown.size() + shown.size() / 8);
    for (char c : shown) {
        if (c == '\n')
            result += "\r\n";
        else
            result += c;
    }
    return result;
}

QFont to_qfont(const TFont& font) {
    const QString family = QString::fromStdString(font.Name);
    QFont f = QFontDatabase::hasFamily(family)
                  ? QFont(family)
                  : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSize(font.PointSize());
    return f;
}

namespace {

QColor to_qcolor(TColor c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QString qstr(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

ImageWidget::ImageWidget(TImage& image, QWidget* parent) : QWidget(parent), image_(image) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void ImageWidget::set_frame_interval(std::chrono::nanoseconds interval) {
    frame_interval_ = interval;
}

std::chrono::nanoseconds ImageWidget::frame_interval() const {
    if (frame_interval_.count() > 0) return frame_interval_;
    double rate = screen() ? screen()->refreshRate() : 0;
    if (!(rate >= 1)) rate = 60;
    return std::chrono::nanoseconds(static_cast<long long>(1e9 / rate));
}

void ImageWidget::refresh_now() {
    if (last_repaint_.isValid() && last_repaint_.nsecsElapsed() < frame_interval().count()) {
        update();  // shown at the next repaint or when the event loop runs again
        return;
    }
    last_repaint_.start();
    repaint();
    ++repaints_;
    // Paint and window-system events go through; user input waits for the handler's end.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ImageWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = image_.ClientWidth();
    const int h = image_.ClientHeight();
    if (w > 0 && h > 0) {
        // 0x00BBGGRR in memory order is R, G, B, 0: RGBX8888 on a little-endian machine.
        QImage picture;
        if constexpr (std::endian::native == std::endian::little) {
            picture = QImage(reinterpret_cast<const uchar*>(image_.raster().data()), w, h, w * 4,
                             QImage::Format_RGBX8888);
        } else {
            picture = QImage(w, h, QImage::Format_RGB32);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    picture.setPixelColor(x, y, to_qcolor(image_.pixel(x, y)));
        }
        painter.drawImage(0, 0, picture);
    }
    // Outside the raster (a widget larger than its image): the form's background.
    if (width() > w) painter.fillRect(w, 0, width() - w, height(), palette().window());
    if (height() > h)
        painter.fillRect(0, h, std::min(w, width()), height() - h, palette().window());
}

FormWindow::FormWindow(TForm& form) : form_(form) {
    setWindowTitle(qstr(form.Caption));
    setFont(to_qfont(form.Font));
    QPalette p = palette();
    p.setColor(QPalette::Window, to_qcolor(form.Color));
    setPalette(p);
    setAutoFillBackground(true);
    move(form.Left, form.Top);
    resize(form.Width, form.Height);
    for (const control_ref& c : form.Controls)
        std::visit([this](auto* control) { add(control); }, c);
    set_tab_order();
}

FormWindow::~FormWindow() {
    // The controls may outlive their widgets.
    for (const control_ref& c : form_.Controls) {
        std::visit(
            [](auto* control) {
                if constexpr (requires { control->on_update; }) control->on_update = nullptr;
                if constexpr (requires { control->on_refresh; }) control->on_refresh = nullptr;
            },
            c);
    }
}

QWidget* FormWindow::widget_of(const TControl& control) const {
    for (const auto& [c, w] : widgets_)
        if (c == &control) return w;
    return nullptr;
}

void FormWindow::add(TButton* c) {
    auto* w = new QPushButton(qstr(c->Caption), this);
    w->setGeometry(c->Left, c->Top, c->Width, c->Height);
    w->setAutoDefault(false);
    connect(w, &QPushButton::clicked, this, [this, c] { run_handler([c] { c->Click(); }); });
    widgets_.emplace_back(c, w);
    if (c->TabOrder >= 0) tab_stops_.emplace_back(c->TabOrder, w);
}

void FormWindow::add(TTrackBar* c) {
    auto* w = new QSlider(Qt::Horizontal, this);
    w->setGeometry(c->Left, c->Top, c->Width, c->Height);
    w->setRange(c->Min, c->Max);
    w->setSingleStep(1);
    w->setTickInterval(c->Frequency);
    w->setTickPosition(c->TickMarks == tmBottomRight ? QSlider::TicksBelow
                       : c->TickMarks == tmTopLeft   ? QSlider::TicksAbove
                                                     : QSlider::TicksBothSides);
    w->setValue(c->Position());
    c->on_update = [w, c] {
        const QSignalBlocker block(w);
        w->setValue(c->Position());
    };
    connect(w, &QSlider::valueChanged, this, [this, w, c](int value) {
        run_handler([c, value] { c->SetPosition(value); });
        if (w->value() != c->Position()) {
            const QSignalBlocker block(w);
            w->setValue(c->Position());
        }
    });
    widgets_.emplace_back(c, w);
    if (c->TabOrder >= 0) tab_stops_.emplace_back(c->TabOrder, w);
}

void FormWindow::add(TRadioGroup* c) {
    auto* box = new QGroupBox(qstr(c->Caption), this);
    box->setGeometry(c->Left, c->Top, c->Width, c->Height);
    box->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    std::vector<QRadioButton*> buttons;
    for (std::size_t i = 0; i < c->Items.size(); ++i) {
        auto* b = new QRadioButton(qstr(c->Items[i]), box);
        group->addButton(b, static_cast<int>(i));
        layout->addWidget(b);
        buttons.push_back(b);
    }
    auto show_selection = [group, c] {
        const QSignalBlocker block(group);
        if (QAbstractButton* b = group->button(c->ItemIndex())) {
            b->setChecked(true);
        } else if (QAbstractButton* checked = group->checkedButton()) {
            group->setExclusive(false);
            checked->setChecked(false);
            group->setExclusive(true);
        }
    };
    show_selection();
    c->on_update = show_selection;
    connect(group, &QButtonGroup::idToggled, this, [c](int id, bool checked) {
        if (checked) c->SetItemIndex(id);
    });
    widgets_.emplace_back(c, box);
    if (c->TabOrder >= 0)
        for (QRadioButton* b : buttons) tab_stops_.emplace_back(c->TabOrder, b);
}

void FormWindow::add(TMemo* c) {
    auto* w = new QPlainTextEdit(this);
    w->setGeometry(c->Left, c->Top, c->Width, c->Height);
    w->setTabChangesFocus(true);
    w->setPlainText(to_display_text(c->Text()));
    c->on_update = [w, c] {
        const QSignalBlocker block(w);
        w->setPlainText(to_display_text(c->Text()));
    };
    connect(w, &QPlainTextEdit::textChanged, this,
            [w, c] { c->user_edited(from_display_text(w->toPlainText())); });
    widgets_.emplace_back(c, w);
    if (c->TabOrder >= 0) tab_stops_.emplace_back(c->TabOrder, w);
}

void FormWindow::add(TLabel* c) {
    auto* w = new QLabel(qstr(c->Caption), this);
    w->setFont(to_qfont(c->Font));
    // Labels size themselves to their text: never narrower than their layout width, wider when
    // the font that stands in for the layout's font needs more room.
    const int width = std::max(c->Width, w->sizeHint().width());
    w->setGeometry(c->Left, c->Top, width, c->Height);
    w->setFocusPolicy(Qt::NoFocus);
    widgets_.emplace_back(c, w);
}

void FormWindow::add(TImage* c) {
    auto* w = new ImageWidget(*c, this);
    w->setGeometry(c->Left, c->Top, c->Width, c->Height);
    c->on_refresh = [w] { w->refresh_now(); };
    widgets_.emplace_back(c, w);
}

void FormWindow::set_tab_order() {
    std::stable_sort(tab_stops_.begin(), tab_stops_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i + 1 < tab_stops_.size(); ++i)
        QWidget::setTabOrder(tab_stops_[i].second, tab_stops_[i + 1].second);
    if (!tab_stops_.empty()) {
        tab_stops_.front().second->setFocus(Qt::OtherFocusReason);
    }
}

void FormWindow::run_handler(const std::function<void()>& f) {
    if (busy_) return;  // user input waits for the running handler; nothing nests
    busy_ = true;
    std::string error;
    try {
        f();
    } catch (const std::exception& e) {
        error = e.what();
        if (error.empty()) error = "Error";
    } catch (...) {
        error = "Unknown error";
    }
    busy_ = false;
    if (!error.empty()) show_error(error, this);
    if (close_pending_) {
        close_pending_ = false;
        close();
    }
}

void FormWindow::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // Stop the running handler at its next check and close when it returns.
        if (form_.StopFlag) form_.StopFlag->store(true);
        close_pending_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

void show_error(const std::string& message, QWidget* parent) {
    QString title = QCoreApplication::applicationName();
    if (title.isEmpty()) title = QStringLiteral("Error");
    QMessageBox box(QMessageBox::Critical, title, qstr(message), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("error_box"));
    box.exec();
}

std::unique_ptr<FormWindow> show_form(TForm& form) {
    auto window = std::make_unique<FormWindow>(form);
    if (form.WindowState == wsMaximized)
        window->showMaximized();
    else if (form.WindowState == wsMinimized)
        window->showMinimized();
    else
        window->show();
    return window;
}

namespace {
int fallback_argc = 1;
char fallback_name[] = "morvelle";
char* fallback_argv[] = {fallback_name, nullptr};
}  // namespace

application_binding::application_binding(int& argc, char** argv) {
    if (!QApplication::instance()) {
        if (argc < 1 || !argv)
            app_ = std::make_unique<QApplication>(fallback_argc, fallback_argv);
        else
            app_ = std::make_unique<QApplication>(argc, argv);
    }
    Application->on_create_form = [this](TForm& form) {
        apply_title();
        windows_.push_back(show_form(form));
    };
    Application->on_run = [this] {
        apply_title();
        if (!windows_.empty()) QApplication::exec();
    };
    Application->on_show_error = [](const std::string& message) {
        QWidget* parent = QApplication::activeWindow();
        show_error(message, parent);
    };
}

application_binding::~application_binding() {
    Application->on_create_form = nullptr;
    Application->on_run = nullptr;
    Application->on_show_error = nullptr;
    close_forms();
}

void application_binding::close_forms() {
    windows_.clear();
}

void application_binding::apply_title() {
    // The title names the application (task bar, window-manager class); the window's caption
    // stays the form's own.
    const QString title = qstr(Application->Title);
    QCoreApplication::setApplicationName(title);
    QGuiApplication::setDesktopFileName(title);
}

}  // namespace platform::qt
