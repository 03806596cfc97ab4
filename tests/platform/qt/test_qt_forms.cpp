/*
 * Drives the Qt side of the form classes with real widgets and synthetic mouse and keyboard input.
 * The Binding fixture shows a fresh small_form for each of its tests, which look up the widget
 * behind a control and check both directions: what the program sets must reach the widget, and
 * what the user does must reach the control and its handlers. Errors, nested clicks and a close
 * during a handler all go through the same busy state of the window. Text conversion, fonts and
 * application_binding are tested without the fixture, and those that need a QApplication call
 * qt_test::app() first.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <stdexcept>

#include "platform/forms.h"
#include "platform/qt/qt_forms.h"
#include "platform/qt/qt_test_app.h"

using namespace platform;
using namespace platform::qt;

namespace {

TEST(DisplayText, LineBreaksWithoutStrayCharacters) {
    // CR LF, a lone CR and a lone LF each become one line break, so "\r\n\r\n" gives two breaks
    // and not four. Spaces around a break belong to the text and stay.
    const std::pair<std::string, QString> cases[] = {
        {"Memo1", "Memo1"},
        {"m = 500 \r\n q = 350 \r\n ", "m = 500 \n q = 350 \n "},
        {"a\rb\nc\r\n", "a\nb\nc\n"},
        {"\r\n\r\n", "\n\n"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(to_display_text(text), shown) << text;
    // The way back writes each break as CR LF, so only text that used CR LF to begin with survives
    // the round trip unchanged.
    EXPECT_EQ(from_display_text("m = 500 \n q = 350 \n "), "m = 500 \r\n q = 350 \r\n ");
    EXPECT_EQ(from_display_text(to_display_text("x \r\n y")), "x \r\n y");
}

// A small form with one control of each kind.
struct small_form : TForm {
    TButton first, second;
    TTrackBar bar;
    TRadioGroup group;
    TMemo memo;
    TLabel label;
    // Five pixels wide and four high, so the last pixel is (4, 3).
    TImage image{5, 4};

    small_form() {
        Caption = "Small";
        Width = 400;
        Height = 300;
        first.SetBounds(10, 10, 80, 25);
        first.Caption = "First";
        // The tab order differs from the order in Controls on purpose: second 0, bar 1, first 2,
        // group 3, memo 4. Widgets left in creation order would fail the tab order test.
        first.TabOrder = 2;
        second.SetBounds(100, 10, 80, 25);
        second.Caption = "Second";
        second.TabOrder = 0;
        bar.SetBounds(10, 50, 200, 45);
        bar.Max = 100;
        bar.TabOrder = 1;
        bar.SetPosition(30);
        group.SetBounds(220, 50, 150, 100);
        group.Caption = "Group";
        group.Items = {"One", "Two"};
        group.TabOrder = 3;
        group.SetItemIndex(0);
        memo.SetBounds(10, 160, 200, 100);
        memo.TabOrder = 4;
        memo.SetText("Memo");
        // Ten pixels are too narrow for the caption, which forces the label to grow beyond its
        // box.
        label.SetBounds(220, 160, 10, 20);
        label.Caption = "A label wider than its box";
        // A negative height counts the pixels of the characters without leading. At 96 dots per
        // inch, 16 pixels are 16 * 72 / 96 = 12 points, the size the tests expect.
        label.Font.Height = -16;
        image.Left = 300;
        image.Top = 200;
        for (const control_ref c :
             {control_ref(&first), control_ref(&second), control_ref(&bar), control_ref(&group),
              control_ref(&memo), control_ref(&label), control_ref(&image)})
            Controls.push_back(c);
    }
};

class Binding : public testing::Test {
  protected:
    void SetUp() override {
        qt_test::app();
        window = show_form(form);
        // Focus and painting need a window that is really on screen. A fatal failure here skips
        // the test body, so no test runs on an unexposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    template <class W>
    W* widget(const TControl& c) {
        // Null when the control's widget is of another class, so the lookup also checks the
        // widget's type.
        return qobject_cast<W*>(window->widget_of(c));
    }

    // Declared before the window, so it is destroyed after it: the window refers to these controls
    // until it is gone.
    small_form form;
    std::unique_ptr<FormWindow> window;
};

TEST_F(Binding, WidgetsFollowTheLayout) {
    EXPECT_EQ(window->windowTitle(), "Small");
    auto* first = widget<QPushButton>(form.first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), "First");
    EXPECT_EQ(first->geometry(), QRect(10, 10, 80, 25));
    auto* bar = widget<QSlider>(form.bar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry(), QRect(10, 50, 200, 45));
    // small_form sets neither a minimum nor ticks nor an orientation, so these values come from
    // the defaults of the track bar and its binding.
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 30);
    EXPECT_EQ(bar->tickInterval(), 1);
    EXPECT_EQ(bar->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    auto* label = widget<QLabel>(form.label);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->pos(), QPoint(220, 160));
    EXPECT_GE(label->width(), label->sizeHint().width());  // grows to show its whole text
    EXPECT_EQ(label->font().pointSize(), 12);
    auto* image = window->widget_of(form.image);
    EXPECT_EQ(image->geometry(), QRect(300, 200, 5, 4));
    EXPECT_EQ(widget<QPlainTextEdit>(form.memo)->toPlainText(), "Memo");
}

TEST_F(Binding, TabOrderFollowsTabOrderValues) {
    // Qt reports a focus widget only for the active window.
    window->activateWindow();
    QWidget* group = window->widget_of(form.group);
    const std::vector<QWidget*> expected = {
        window->widget_of(form.second), window->widget_of(form.bar), window->widget_of(form.first),
        group, window->widget_of(form.memo)};
    EXPECT_EQ(QApplication::focusWidget(), expected[0]);  // the first in the tab order
    for (std::size_t i = 1; i < expected.size(); ++i) {
        // The key goes to whichever widget has the focus now, so each step continues from the
        // last. The memo comes last because a plain text edit takes Tab as input, and the loop
        // ends before sending it one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // Within the group, the selected radio button takes the focus.
        if (expected[i] == group)
            EXPECT_EQ(focus->parentWidget(), group) << i;
        else
            EXPECT_EQ(focus, expected[i]) << i;
    }
    EXPECT_EQ(window->widget_of(form.label)->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(window->widget_of(form.image)->focusPolicy(), Qt::NoFocus);
}

TEST_F(Binding, UserMovesRaiseOnChangeOnceProgramMovesReachTheWidget) {
    std::vector<int> seen;
    form.bar.OnChange = [&](TObject*) { seen.push_back(form.bar.Position()); };
    auto* bar = widget<QSlider>(form.bar);
    bar->setFocus();
    // One step to the right of the initial 30.
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(form.bar.Position(), 31);
    form.bar.SetPosition(80);
    EXPECT_EQ(bar->value(), 80);
    QTest::keyClick(bar, Qt::Key_End);
    EXPECT_EQ(form.bar.Position(), 100);
    // Each move is seen exactly once, the program's 80 included. If the slider's own change signal
    // came back as a user move after SetPosition, 80 would appear twice.
    EXPECT_EQ(seen, (std::vector<int>{31, 80, 100}));
}

TEST_F(Binding, RadioGroupAndMemoBothWays) {
    const auto radios = window->widget_of(form.group)->findChildren<QRadioButton*>();
    EXPECT_TRUE(radios[0]->isChecked());
    // Aims at the round indicator near the left edge. The default target is the widget's centre,
    // which may lie outside the clickable part of a wide radio button.
    QTest::mouseClick(radios[1], Qt::LeftButton, {}, QPoint(6, radios[1]->height() / 2));
    EXPECT_EQ(form.group.ItemIndex(), 1);
    form.group.SetItemIndex(0);
    EXPECT_TRUE(radios[0]->isChecked());
    // Exclusive radio buttons refuse to uncheck the selected one directly, so an index of -1 tests
    // a case the binding has to treat specially.
    form.group.SetItemIndex(-1);
    EXPECT_FALSE(radios[0]->isChecked());
    EXPECT_FALSE(radios[1]->isChecked());

    auto* edit = widget<QPlainTextEdit>(form.memo);
    form.memo.SetText("a \r\n b \r\n ");
    EXPECT_EQ(edit->toPlainText(), "a \n b \n ");
    // Two breaks make three blocks, the last holding a single space. The typed "c" lands after
    // that space.
    EXPECT_EQ(edit->document()->blockCount(), 3);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, "c");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "d");
    EXPECT_EQ(form.memo.Text(), "a \r\n b \r\n c\r\nd");
}

TEST_F(Binding, AnEscapingErrorIsShownAndTheWindowStaysUsable) {
    int clicks = 0;
    form.first.OnClick = [&](TObject*) {
        ++clicks;
        // Set before the throw, to check that work done up to the error stays and is visible.
        form.memo.SetText("before the error");
        throw std::runtime_error("cannot write \"x.bmp\": Permission denied");
    };
    form.second.OnClick = [&](TObject*) { ++clicks; };
    // The box runs its own event loop inside the click, so the click returns only because the
    // catcher's timer closes the box.
    const auto boxes = qt_test::catch_message_boxes(
        [&] { QTest::mouseClick(widget<QPushButton>(form.first), Qt::LeftButton); });
    EXPECT_EQ(boxes, std::vector<std::string>{"cannot write \"x.bmp\": Permission denied"});
    EXPECT_EQ(widget<QPlainTextEdit>(form.memo)->toPlainText(), "before the error");
    // The busy state must end on the error path too, or the next click would be ignored and clicks
    // would stay at 1.
    EXPECT_FALSE(window->busy());
    QTest::mouseClick(widget<QPushButton>(form.second), Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Binding, HandlersDoNotNest) {
    int inner = 0;
    form.second.OnClick = [&](TObject*) { ++inner; };
    form.first.OnClick = [&](TObject*) {
        EXPECT_TRUE(window->busy());
        // Sent from inside the running handler. The click is dropped: inner is still 0 after the
        // outer click has returned.
        QTest::mouseClick(widget<QPushButton>(form.second), Qt::LeftButton);
    };
    QTest::mouseClick(widget<QPushButton>(form.first), Qt::LeftButton);
    EXPECT_EQ(inner, 0);
}

TEST_F(Binding, CloseDuringAHandlerStopsItAndClosesWhenItReturns) {
    std::atomic<bool> stop{false};
    form.StopFlag = &stop;
    bool visible_after_close = false;
    form.first.OnClick = [&](TObject*) {
        window->close();
        // Closing only raises the stop flag while a handler runs. The window stays until the
        // handler returns, since hiding it earlier would pull it away from code still using it.
        visible_after_close = window->isVisible();
    };
    QTest::mouseClick(widget<QPushButton>(form.first), Qt::LeftButton);
    EXPECT_TRUE(stop);
    EXPECT_TRUE(visible_after_close);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(Binding, ImageIsPainted1To1AndRefreshRepaintsAtOnce) {
    auto* w = qobject_cast<ImageWidget*>(window->widget_of(form.image));
    ASSERT_NE(w, nullptr);
    // The low byte of a colour is red and the high one blue, the reverse of the usual RGB
    // notation, so a swapped conversion would exchange these two corners.
    form.image.set_pixel(0, 0, 0x0000FF);  // red
    form.image.set_pixel(4, 3, 0xFF0000);  // blue
    form.image.set_pixel(2, 1, clSilver);
    // With so short an interval practically any Refresh comes late enough to repaint at once.
    w->set_frame_interval(std::chrono::nanoseconds(1));
    form.image.Refresh();
    const QImage shown = w->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(5, 4));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(4, 3), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor(2, 1), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(255, 255, 255));
    // Counted from here, because showing the window and the first Refresh may have painted
    // already.
    const int before = w->repaints();
    form.image.Refresh();
    EXPECT_EQ(w->repaints(), before + 1);
}

TEST_F(Binding, RefreshesWithinAFrameScheduleARepaintInstead) {
    auto* w = qobject_cast<ImageWidget*>(window->widget_of(form.image));
    // An hour cannot pass during the test, so the second Refresh surely falls within the interval
    // of the first.
    w->set_frame_interval(std::chrono::hours(1));
    form.image.Refresh();
    const int after_first = w->repaints();
    form.image.set_pixel(1, 1, clBlack);
    form.image.Refresh();  // too soon: scheduled
    EXPECT_EQ(w->repaints(), after_first);
    // Grabbing renders the widget anew, which shows that the pixel set meanwhile was not lost.
    EXPECT_EQ(w->grab().toImage().pixelColor(1, 1), QColor(0, 0, 0));
}

TEST(Fonts, FallBackToTheDesktopSansSerif) {
    qt_test::app();
    TFont font;
    font.Height = -16;
    const QFont f = to_qfont(font);
    EXPECT_EQ(f.pointSize(), 12);
    // The expected family depends on the machine: the named font where it is installed, otherwise
    // the desktop's general font.
    if (!QFontDatabase::hasFamily("MS Sans Serif"))
        EXPECT_EQ(f.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    else
        EXPECT_EQ(f.family(), "MS Sans Serif");
    const QStringList families = QFontDatabase::families();
    // A platform without fonts has no family to ask for. An installed one must be taken by its
    // name.
    if (!families.isEmpty()) {
        font.Name = families.front().toStdString();
        EXPECT_EQ(to_qfont(font).family(), families.front());
    }
}

TEST(ApplicationBinding, TitleNamesTheApplicationErrorsShowInABox) {
    qt_test::app();
    int argc = 1;
    char name[] = "morvelle-test";
    char* argv[] = {name, nullptr};
    // Outlives the binding below, so its callbacks can still be examined once the windows are
    // closed.
    small_form form;
    form.WindowState = wsMaximized;
    {
        application_binding binding(argc, argv);
        Application->Title = "Morvelle";
        // Application is shared by the whole test program, so a main form left by another test
        // must not get in the way of CreateForm setting this one.
        Application->MainForm = nullptr;
        Application->CreateForm(form);
        EXPECT_EQ(Application->MainForm, &form);
        ASSERT_EQ(binding.windows().size(), 1u);
        FormWindow& w = *binding.windows().front();
        EXPECT_EQ(QCoreApplication::applicationName(), "Morvelle");
        EXPECT_EQ(QGuiApplication::desktopFileName(), "morvelle");
        EXPECT_EQ(w.windowTitle(), "Small");
        EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
        const auto boxes = qt_test::catch_message_boxes(
            [] { Application->ShowException(std::runtime_error("boom")); });
        EXPECT_EQ(boxes, std::vector<std::string>{"boom"});
        binding.close_forms();
        // The callbacks lead to widgets that are gone once the forms are closed, so a later
        // Refresh or SetPosition must not find them.
        EXPECT_FALSE(form.image.on_refresh);
        EXPECT_FALSE(form.bar.on_update);
    }
    EXPECT_FALSE(Application->on_run);
    // The form is a local object and Application lives on, so the pointer must not outlast this
    // test.
    Application->MainForm = nullptr;
}

}  // namespace
