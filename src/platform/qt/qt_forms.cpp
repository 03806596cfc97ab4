/*
 * Shows a TForm as a Qt window and keeps the two in step. Widgets pass user input to their
 * controls, and the controls' on_update and on_refresh hooks bring changes made by the program
 * back. Work that may take long goes through FormWindow::run_handler, which lets one handler run
 * at a time; while it runs, an event filter drops input to the window except Escape and the Stop
 * button. Stop and close reach the handler through the form's StopFlag. application_binding
 * connects the global Application, settings and dialog hooks and owns the windows.
 */
#include "platform/qt/qt_forms.h"

#include "platform/settings.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRubberBand>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <bit>
#include <exception>

namespace platform::qt {

// Qt's text widgets want "\n" alone. Both "\r\n" and a single "\r" become one "\n", so "a\r\nb\rc"
// is shown as three lines; a "\n" already there is kept.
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

// Each "\n" becomes "\r\n", so text that had other line ends does not come back byte for byte
// after to_display_text. The extra eighth reserved only saves reallocations.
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

// An unknown family is replaced by the system's general font, rather than leaving the substitute
// to Qt's font matching. The point size applies in both cases.
QFont to_qfont(const TFont& font) {
    const QString family = QString::fromStdString(font.Name);
    QFont f = QFontDatabase::hasFamily(family)
                  ? QFont(family)
                  : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSize(font.PointSize());
    return f;
}

namespace {

// Red sits in the low byte: 0x000000FF is pure red and 0x00FF0000 pure blue.
QColor to_qcolor(TColor c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QString qstr(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// Handles the events that are waiting and returns without waiting for more. User input is among
// them, so a busy FormWindow relies on its event filter to drop it.
void process_messages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Keeps a reference to the image, which must outlive the widget. WA_OpaquePaintEvent tells Qt not
// to clear the background first, so paintEvent has to cover every pixel itself.
ImageWidget::ImageWidget(TImage& image, QWidget* parent, handler_runner run_handler)
    : QWidget(parent), image_(image), run_handler_(std::move(run_handler)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // Looked at once, here: an OnMouseMove set later would only see moves made with a button held
    // down.
    setMouseTracking(static_cast<bool>(image_.OnMouseMove));
}

void ImageWidget::leaveEvent(QEvent* event) {
    if (image_.OnMouseLeave) image_.OnMouseLeave();
    QWidget::leaveEvent(event);
}

// Limits a point to the image's pixels: with a width of 200, x = 250 becomes 199 and x = -3
// becomes 0. The inner max keeps the upper bound from falling below 0 for an empty image, which
// std::clamp does not allow.
QPoint ImageWidget::clamped(QPoint p) const {
    return {std::clamp(p.x(), 0, std::max(0, image_.ClientWidth() - 1)),
            std::clamp(p.y(), 0, std::max(0, image_.ClientHeight() - 1))};
}

void ImageWidget::mousePressEvent(QMouseEvent* event) {
    if (!image_.OnSelectRect || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    drag_start_ = clamped(event->position().toPoint());
    // The band is made at the first drag and reused afterwards; as a child of this widget it is
    // deleted with it.
    if (!band_) band_ = new QRubberBand(QRubberBand::Rectangle, this);
    band_->setGeometry(QRect(drag_start_, QSize()));
    band_->show();
}

void ImageWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Called directly, without run_handler, so a move neither marks the window busy nor clears the
    // stop flag. Positions outside the raster are not reported, whereas the band below is clamped
    // to its edge.
    if (image_.OnMouseMove && rect().contains(at) && at.x() < image_.ClientWidth() &&
        at.y() < image_.ClientHeight())
        image_.OnMouseMove(at.x(), at.y());
    if (!dragging_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Dragging up or to the left gives a rectangle of negative size; normalized() swaps its
    // corners. drag_start_ itself stays where the button went down.
    band_->setGeometry(QRect(drag_start_, clamped(event->position().toPoint())).normalized());
}

void ImageWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    band_->hide();
    // The points are reported in the order of press and release, so end can be smaller than start,
    // and a plain click gives the same pixel twice.
    const QPoint start = drag_start_, end = clamped(event->position().toPoint());
    auto report = [this, start, end] {
        if (image_.OnSelectRect) image_.OnSelectRect(start.x(), start.y(), end.x(), end.y());
    };
    // In a FormWindow this is run_handler, which drops the selection while busy and shows errors;
    // without a runner the callback is called directly.
    if (run_handler_)
        run_handler_(report);
    else
        report();
}

void ImageWidget::set_frame_interval(std::chrono::nanoseconds interval) {
    frame_interval_ = interval;
}

// A positive interval that was set wins; otherwise it follows the screen. The negated comparison
// also catches a rate that is not a number. 60 Hz gives 16,666,666 ns.
std::chrono::nanoseconds ImageWidget::frame_interval() const {
    if (frame_interval_.count() > 0) return frame_interval_;
    double rate = screen() ? screen()->refreshRate() : 0;
    if (!(rate >= 1)) rate = 60;
    return std::chrono::nanoseconds(static_cast<long long>(1e9 / rate));
}

// Called by a handler as often as it likes, but paints at most once per frame interval. The first
// call paints at once because the timer is not yet valid. Calls that come too early only queue a
// repaint and do not process events, so input is looked at no more often than frames are drawn.
void ImageWidget::refresh_now() {
    if (last_repaint_.isValid() && last_repaint_.nsecsElapsed() < frame_interval().count()) {
        update();  // shown at the next repaint or when the event loop runs again
        return;
    }
    // Started before painting, so the time spent painting counts as part of the interval.
    last_repaint_.start();
    repaint();
    ++repaints_;
    // The window's close, Escape and the Stop button are seen; other input is dropped.
    process_messages();
}

void ImageWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = image_.ClientWidth();
    const int h = image_.ClientHeight();
    if (w > 0 && h > 0) {
        // 0x00BBGGRR in memory order is R, G, B, 0: RGBX8888 on a little-endian machine.
        QImage picture;
        if constexpr (std::endian::native == std::endian::little) {
            // The picture uses the raster's memory without copying it, at w * 4 bytes a row. The
            // raster must therefore keep its size until drawImage has returned.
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

// Builds the window from the form, which must outlive it. The order matters: add() needs client_
// as parent, the size needs both bars, and the tab order needs all the controls.
FormWindow::FormWindow(TForm& form) : form_(form) {
    setWindowTitle(qstr(form.Caption));
    setFont(to_qfont(form.Font));
    QPalette p = palette();
    p.setColor(QPalette::Window, to_qcolor(form.Color));
    setPalette(p);
    setAutoFillBackground(true);
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    setCentralWidget(client_);
    build_menu_bar();
    build_status_bar();
    form.Menu.on_update = [this] { build_menu_bar(); };
    form.on_close = [this] { close(); };
    form.on_running = [this](bool running) { show_running(running); };
    // A hook that is already set, as by application_binding, is left alone. owns_process_hook_
    // makes the destructor clear only what this window installed.
    if (!Application->on_process_messages) {
        Application->on_process_messages = process_messages;
        owns_process_hook_ = true;
    }
    // The form's size is its client area's; the bars come on top of it.
    int bars = 0;
    if (!form.Menu.Empty()) bars += menuBar()->sizeHint().height();
    if (status_label_) bars += statusBar()->maximumHeight();  // fixed (build_status_bar)
    move(form.Left, form.Top);
    // A form 400 high with a 25 pixel menu bar and a 30 pixel status bar gives a window 455 high,
    // which leaves the client area at 400.
    resize(form.Width, form.Height + bars);
    setAcceptDrops(static_cast<bool>(form.OnOpenFile));
    // std::visit picks the add() overload for the control's type. Widgets added later lie above
    // earlier ones, so the order of Controls is also the stacking order.
    for (const control_ref& c : form.Controls)
        std::visit([this](auto* control) { add(control); }, c);
    set_tab_order();
}

// Clears every hook that captured this window or one of its widgets; a later change to the form
// would otherwise call into deleted objects.
FormWindow::~FormWindow() {
    // The form, its menus and its controls may outlive their widgets.
    form_.Menu.on_update = nullptr;
    form_.on_close = nullptr;
    form_.on_running = nullptr;
    form_.StatusBar.on_update = nullptr;
    if (owns_process_hook_) Application->on_process_messages = nullptr;
    // Does nothing when the filter is not installed, but is needed if the window goes while a
    // handler is running.
    QCoreApplication::instance()->removeEventFilter(this);
    for (const auto& menu : form_.Menu.Menus()) {
        menu->on_update = nullptr;
        for (const auto& item : menu->Items()) item->on_update = nullptr;
    }
    for (const control_ref& c : form_.Controls) {
        std::visit(
            [](auto* control) {
                // Control types differ in the hooks they have, so each is cleared only where the
                // member exists.
                if constexpr (requires { control->on_update; }) control->on_update = nullptr;
                if constexpr (requires { control->on_refresh; }) control->on_refresh = nullptr;
            },
            c);
    }
}

// Compares addresses, not names or values; null means that this window made no widget for the
// control.
QWidget* FormWindow::widget_of(const TControl& control) const {
    for (const auto& [c, w] : widgets_)
        if (c == &control) return w;
    return nullptr;
}

QAction* FormWindow::action_of(const TMenuItem& item) const {
    for (const auto& [i, a] : actions_)
        if (i == &item) return a;
    return nullptr;
}

// Builds the whole bar anew, both at the start and whenever the menu or one of its menus reports a
// change. QActions obtained earlier must not be kept across a call.
void FormWindow::build_menu_bar() {
    // The old menus may be the sender of the click that changed them: they go later.
    ++menu_generation_;
    actions_.clear();
    QMenuBar* bar = menuBar();
    // actions() returns a list of its own, so removing from the bar inside the loop does not
    // disturb the iteration.
    for (QAction* a : bar->actions()) {
        bar->removeAction(a);
        if (QMenu* old = a->menu()) old->deleteLater();
    }
    for (const auto& menu : form_.Menu.Menus()) {
        // Set before empty menus are skipped, so that a menu left out now appears once it gets its
        // first item.
        menu->on_update = [this] { build_menu_bar(); };
        if (menu->Items().empty()) continue;
        auto* m = new QMenu(qstr(menu->Caption), this);
        m->setObjectName(qstr(menu->Name));
        for (const auto& entry : menu->Items()) {
            TMenuItem* item = entry.get();
            if (item->IsSeparator()) {
                m->addSeparator();
                // Drops a hook from an earlier build, which would refer to an old action.
                item->on_update = nullptr;
                continue;
            }
            QAction* a = m->addAction(qstr(item->Caption));
            a->setObjectName(qstr(item->Name));
            if (!item->ShortCut.empty())
                a->setShortcut(QKeySequence(qstr(item->ShortCut), QKeySequence::PortableText));
            a->setCheckable(item->Checkable);
            // Also serves as the item's on_update hook. setChecked emits toggled but not
            // triggered, so showing the state does not run the item's click again.
            auto show_state = [a, item] {
                a->setText(qstr(item->Caption));
                a->setEnabled(item->Enabled());
                a->setChecked(item->Checked());
            };
            show_state();
            item->on_update = show_state;
            const int generation = menu_generation_;
            // The generation is compared before item is touched, because after a rebuild that
            // pointer may no longer be valid. A checkable action has already switched itself by
            // the time this runs, hence the need to show the item's state again.
            connect(a, &QAction::triggered, this, [this, item, generation, show_state] {
                run_handler([item] { item->Click(); });
                // A busy window ignored the click: the action shows the item's state again,
                // unless the handler rebuilt the menus (the item may be gone).
                if (generation == menu_generation_) show_state();
            });
            actions_.emplace_back(item, a);
        }
        bar->addMenu(m);
    }
    bar->setVisible(!form_.Menu.Empty());
}

void FormWindow::build_status_bar() {
    // Without a status bar neither the label nor the Stop button is made, so other methods test
    // those pointers before use.
    if (!form_.StatusBar.Visible) return;
    status_label_ = new QLabel(qstr(form_.StatusBar.SimpleText()));
    status_label_->setObjectName(QStringLiteral("status_text"));
    statusBar()->addWidget(status_label_, 1);
    statusBar()->setSizeGripEnabled(false);
    // Shown while a run goes on; the bar keeps its height when it appears.
    stop_button_ = new QPushButton(QStringLiteral("Stop"));
    stop_button_->setObjectName(QStringLiteral("stop_button"));
    // A click on Stop leaves the keyboard focus where it was.
    stop_button_->setFocusPolicy(Qt::NoFocus);
    stop_button_->setToolTip(QStringLiteral("Stop the estimation (Escape)"));
    statusBar()->addPermanentWidget(stop_button_);
    stop_button_->hide();
    // The button is hidden when the bar is measured, so its own height is taken into account here.
    // The client area then keeps its size when a run starts or ends.
    statusBar()->setFixedHeight(
        std::max(statusBar()->sizeHint().height(), stop_button_->sizeHint().height() + 4));
    // Goes straight to request_stop: run_handler would drop the click, since the window is busy
    // whenever Stop is of use.
    connect(stop_button_, &QPushButton::clicked, this, [this] { request_stop(); });
    form_.StatusBar.on_update = [this] {
        status_label_->setText(qstr(form_.StatusBar.SimpleText()));
    };
}

namespace {
// The first local file among the dragged URLs, empty when there is none.
QString dropped_file(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}
}  // namespace

// Qt sends the drop only if the drag was accepted here, so refusing it while busy keeps files away
// during a run.
void FormWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (form_.OnOpenFile && !busy_ && !dropped_file(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FormWindow::dropEvent(QDropEvent* event) {
    const QString file = dropped_file(event->mimeData());
    if (!form_.OnOpenFile || file.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Opened once the drag has ended, so that the program the file came from is not held up.
    const std::string path = file.toStdString();
    // With this as context object the call is cancelled if the window is destroyed first. If
    // another handler is running by then, run_handler drops the file.
    QTimer::singleShot(0, this, [this, path] {
        run_handler([this, path] {
            if (form_.OnOpenFile) form_.OnOpenFile(path);
        });
    });
}

// The click captures the control's address, so the control must stay in place as long as its
// widget. A negative TabOrder keeps the button out of set_tab_order.
void FormWindow::add(TButton* c) {
    auto* w = new QPushButton(qstr(c->Caption), client_);
    w->setGeometry(c->Left, c->Top, c->Width, c->Height);
    w->setAutoDefault(false);
    connect(w, &QPushButton::clicked, this, [this, c] { run_handler([c] { c->Click(); }); });
    widgets_.emplace_back(c, w);
    if (c->TabOrder >= 0) tab_stops_.emplace_back(c->TabOrder, w);
}

void FormWindow::add(TTrackBar* c) {
    auto* w = new QSlider(Qt::Horizontal, client_);
    w->setGeometry(c->Left, c->Top, c->Width, c->Height);
    // The range has to come before the value: a new slider goes from 0 to 99 and would cut a
    // position of 150 down to 99.
    w->setRange(c->Min, c->Max);
    w->setSingleStep(1);
    w->setTickInterval(c->Frequency);
    w->setTickPosition(c->TickMarks == tmBottomRight ? QSlider::TicksBelow
                       : c->TickMarks == tmTopLeft   ? QSlider::TicksAbove
                                                     : QSlider::TicksBothSides);
    w->setValue(c->Position());
    c->on_update = [w, c] {
        // Without the block, a position set by the program would come back as a move by the user.
        const QSignalBlocker block(w);
        w->setValue(c->Position());
    };
    connect(w, &QSlider::valueChanged, this, [this, w, c](int value) {
        run_handler([c, value] { c->SetPosition(value); });
        // The slider has already moved. If run_handler dropped the move, or the control settled on
        // another position, the slider goes back to what the control holds.
        if (w->value() != c->Position()) {
            const QSignalBlocker block(w);
            w->setValue(c->Position());
        }
    });
    widgets_.emplace_back(c, w);
    if (c->TabOrder >= 0) tab_stops_.emplace_back(c->TabOrder, w);
}

void FormWindow::add(TRadioGroup* c) {
    auto* box = new QGroupBox(qstr(c->Caption), client_);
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
    // An item index without a button, such as -1, means no selection. An exclusive group does not
    // let its checked button be unchecked, so exclusivity is lifted for that moment.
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
        // A change of selection signals twice, once for the button going off and once for the one
        // coming on; only the second carries the new index.
        if (checked) c->SetItemIndex(id);
    });
    widgets_.emplace_back(c, box);
    if (c->TabOrder >= 0)
        for (QRadioButton* b : buttons) tab_stops_.emplace_back(c->TabOrder, b);
}

void FormWindow::add(TMemo* c) {
    auto* w = new QPlainTextEdit(client_);
    w->setGeometry(c->Left, c->Top, c->Width, c->Height);
    w->setTabChangesFocus(true);
    // A file dropped on the text box opens, as anywhere on the window, instead of being pasted.
    if (form_.OnOpenFile) w->setAcceptDrops(false);
    // Filled before textChanged is connected, so the initial text does not count as an edit by the
    // user.
    w->setPlainText(to_display_text(c->Text()));
    c->on_update = [w, c] {
        const QSignalBlocker block(w);
        // Replaces the whole document, which also resets the cursor and the undo history.
        w->setPlainText(to_display_text(c->Text()));
    };
    connect(w, &QPlainTextEdit::textChanged, this,
            [w, c] { c->user_edited(from_display_text(w->toPlainText())); });
    widgets_.emplace_back(c, w);
    if (c->TabOrder >= 0) tab_stops_.emplace_back(c->TabOrder, w);
}

void FormWindow::add(TLabel* c) {
    auto* w = new QLabel(qstr(c->Caption), client_);
    // The font must be set before sizeHint() is asked, since the width depends on it.
    w->setFont(to_qfont(c->Font));
    // Labels size themselves to their text: never narrower than their layout width, wider when
    // the font that stands in for the layout's font needs more room.
    const int width = std::max(c->Width, w->sizeHint().width());
    w->setGeometry(c->Left, c->Top, width, c->Height);
    w->setFocusPolicy(Qt::NoFocus);
    w->setAlignment(c->Alignment == taRightJustify ? Qt::AlignRight | Qt::AlignVCenter
                    : c->Alignment == taCenter     ? Qt::AlignHCenter | Qt::AlignVCenter
                                                   : Qt::AlignLeft | Qt::AlignVCenter);
    c->on_update = [w, c] { w->setText(qstr(c->Caption)); };
    widgets_.emplace_back(c, w);
}

void FormWindow::add(TLegend* c) {
    // Each colour as a small filled square before its text.
    QString html;
    for (const legend_entry& e : c->Items) {
        if (!html.isEmpty()) html += QStringLiteral("&nbsp;&nbsp;&nbsp;");
        // Escaping keeps a text such as "a < b" from being read as markup. Both places are filled
        // in one arg() call, so a "%1" inside the text is left as it is.
        html += QStringLiteral("<span style=\"color:%1\">&#9632;</span>&nbsp;%2")
                    .arg(to_qcolor(e.colour).name(), qstr(e.text).toHtmlEscaped());
    }
    auto* w = new QLabel(html, client_);
    w->setTextFormat(Qt::RichText);
    w->setFont(to_qfont(c->Font));
    w->setGeometry(c->Left, c->Top, std::max(c->Width, w->sizeHint().width()), c->Height);
    w->setFocusPolicy(Qt::NoFocus);
    widgets_.emplace_back(c, w);
}

void FormWindow::add(TImage* c) {
    // Selections made in the image go through run_handler, so they obey the same busy rule as
    // buttons and menus.
    auto* w =
        new ImageWidget(*c, client_, [this](const std::function<void()>& f) { run_handler(f); });
    w->setGeometry(c->Left, c->Top, c->Width, c->Height);
    // Lets a running handler show its progress: refresh_now paints and then processes events,
    // which is where a stop or close request comes in during a long run.
    c->on_refresh = [w] { w->refresh_now(); };
    widgets_.emplace_back(c, w);
}

void FormWindow::set_tab_order() {
    // Controls with equal TabOrder keep the order in which they were added.
    std::stable_sort(tab_stops_.begin(), tab_stops_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // setTabOrder links two widgets at a time: stops 1, 2, 3 become the pairs (1, 2) and (2, 3).
    // Writing the bound as i + 1 avoids size() - 1, which would wrap around for an empty list.
    for (std::size_t i = 0; i + 1 < tab_stops_.size(); ++i)
        QWidget::setTabOrder(tab_stops_[i].second, tab_stops_[i + 1].second);
    if (!tab_stops_.empty()) {
        tab_stops_.front().second->setFocus(Qt::OtherFocusReason);
    }
}

// The gate for handlers of buttons, menus, sliders, selections and dropped files. It marks the
// window busy, filters input while f runs, turns exceptions into an error box and finally carries
// out a close asked for meanwhile.
void FormWindow::run_handler(const std::function<void()>& f) {
    if (busy_) return;  // nothing nests; input that reaches here while busy is dropped
    busy_ = true;
    // A stop asked for during an earlier handler does not stop this one; a close does.
    if (form_.StopFlag && !close_pending_) form_.StopFlag->store(false);
    QCoreApplication::instance()->installEventFilter(this);
    std::string error;
    // Exceptions must not travel through Qt's event loop, so every one ends here as a text.
    try {
        f();
    } catch (const std::exception& e) {
        error = e.what();
        // An empty text means success further down, so an exception without a message gets one.
        if (error.empty()) error = "Error";
    } catch (...) {
        error = "Unknown error";
    }
    QCoreApplication::instance()->removeEventFilter(this);
    // Cleared before the error box and the delayed close: closeEvent refuses to close as long as
    // busy_ is set.
    busy_ = false;
    // A handler that threw may have left the form marked as running; this takes away the Stop
    // button and the wait cursor.
    if (form_.Running()) form_.SetRunning(false);
    if (!error.empty()) show_error(error, this);
    if (close_pending_) {
        close_pending_ = false;
        close();
    }
}

// Only sets a flag. The handler goes on until it looks at the flag, and a form without a StopFlag
// cannot be stopped this way.
void FormWindow::request_stop() {
    if (form_.StopFlag) form_.StopFlag->store(true);
}

void FormWindow::show_running(bool running) {
    if (stop_button_) stop_button_->setVisible(running);
    if (running) {
        // Set on the client area and the menu bar, not on the window, so the Stop button in the
        // status bar keeps its normal cursor.
        client_->setCursor(Qt::WaitCursor);
        menuBar()->setCursor(Qt::WaitCursor);
    } else {
        client_->unsetCursor();
        menuBar()->unsetCursor();
    }
}

bool FormWindow::ours(const QObject* o) const {
    // A widget belongs to the window it lies in: a dialog opened by the handler is its own
    // window even though it is a child of this one. Other objects (actions) by their widget.
    for (; o != nullptr; o = o->parent())
        if (o->isWidgetType()) return static_cast<const QWidget*>(o)->window() == this;
    return false;
}

namespace {
// Painting, timer and close events are not in the list, so a busy window still redraws and can
// still be asked to close.
bool is_user_input(QEvent::Type t) {
    switch (t) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
    }
}

bool is_mouse(QEvent::Type t) {
    return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
           t == QEvent::MouseButtonDblClick || t == QEvent::MouseMove;
}
}  // namespace

// Installed on the whole application while a handler runs, so it sees events for every object.
// Returning true swallows the event and false lets it through.
bool FormWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!busy_ || !is_user_input(event->type())) return false;
    // The native window hands mouse events on to the widget under the mouse, where they are
    // looked at; keys and shortcuts are stopped at once.
    const QObject* handle = windowHandle();
    const bool native = handle != nullptr && watched == handle;
    if (!native && !ours(watched)) return false;  // a dialog the handler opened, say
    // Tested before the general rule below, which would swallow Escape like any other key.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        request_stop();
        return true;
    }
    if (is_mouse(event->type())) {
        // Stopping the event here would keep it from ever reaching the Stop button. It comes
        // through the filter again once it has been passed to a widget.
        if (native) return false;
        if (stop_button_ && stop_button_->isVisible() && (watched == stop_button_)) return false;
    }
    // An accepted override makes Qt deliver the key as an ordinary KeyPress, which the filter then
    // swallows or, for Escape, turns into a stop.
    if (event->type() == QEvent::ShortcutOverride) event->accept();  // no shortcut either
    return true;
}

// A close during a handler is only noted: the window stays, so the handler can still use its
// widgets, and run_handler calls close() again once busy_ is false.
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

// Blocks until the box is dismissed, while events go on being handled. With a null parent the box
// stands on its own.
void show_error(const std::string& message, QWidget* parent) {
    QString title = QCoreApplication::applicationName();
    if (title.isEmpty()) title = QStringLiteral("Error");
    QMessageBox box(QMessageBox::Critical, title, qstr(message), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("error_box"));
    box.exec();
}

// The caller owns the window and must keep the form alive longer than it.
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
    // An application object that already exists is used but not owned; app_ then stays empty.
    if (!QApplication::instance()) {
        if (argc < 1 || !argv)
            app_ = std::make_unique<QApplication>(fallback_argc, fallback_argv);
        else
            app_ = std::make_unique<QApplication>(argc, argv);
    }
    Application->Arguments.clear();
    const QStringList arguments = QCoreApplication::arguments();  // Qt's own options removed
    // Entry 0 is the program's own name.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        Application->Arguments.push_back(arguments[i].toStdString());
    Application->Toolkit = "Qt " + std::string(qVersion());
    install_dialogs();
    settings().read = [](const std::string& key) -> std::optional<std::string> {
        const QVariant value = QSettings().value(qstr(key));
        // An invalid value means that the key is missing, which differs from a key stored with an
        // empty text.
        if (!value.isValid()) return std::nullopt;
        return value.toString().toStdString();
    };
    settings().write = [](const std::string& key, const std::string& value) {
        QSettings().setValue(qstr(key), qstr(value));
    };
    // The hooks capture this, so the binding must stay at its address until its destructor clears
    // them.
    Application->on_create_form = [this](TForm& form) {
        apply_title();
        windows_.push_back(show_form(form));
    };
    Application->on_run = [this] {
        apply_title();
        // Without a window nothing would end the event loop, so it is not entered.
        if (windows_.empty()) return;
        FormWindow* main = windows_.front().get();
        // Queued so that it runs once exec() has started: files named on the command line are
        // opened with the window shown and events being handled, and run_handler reports their
        // errors.
        QTimer::singleShot(0, main,
                           [main] { main->run_handler([] { Application->OpenArguments(); }); });
        QApplication::exec();
    };
    // Set before the binding creates its windows, so they find the hook taken and do not claim it.
    Application->on_process_messages = process_messages;
    Application->on_show_error = [](const std::string& message) {
        QWidget* parent = QApplication::activeWindow();
        show_error(message, parent);
    };
}

application_binding::~application_binding() {
    Application->on_create_form = nullptr;
    Application->on_run = nullptr;
    Application->on_show_error = nullptr;
    Application->on_process_messages = nullptr;
    Application->Toolkit.clear();
    remove_dialogs();
    settings() = {};
    // The windows must go before the QApplication: app_ is destroyed only after this body, and
    // ~FormWindow still uses the application instance.
    close_forms();
}

void application_binding::close_forms() {
    windows_.clear();
}

void application_binding::apply_title() {
    // The title names the application (task bar, window-manager class); the window's caption
    // stays the form's own.
    const QString title = qstr(Application->Title);
    // Called before a form is shown and before the event loop starts, because a default QSettings
    // picks its store by these two names at the moment it is constructed.
    QCoreApplication::setApplicationName(title);
    QCoreApplication::setOrganizationName(title);  // where QSettings keeps the settings
    // The desktop entry installed with the program is the title in lower case.
    QGuiApplication::setDesktopFileName(title.toLower());
}

}  // namespace platform::qt
