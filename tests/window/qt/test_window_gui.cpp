/*
 * Drives the form through real Qt widgets: clicks, key presses and slider moves go to the widgets,
 * and the outcome is read back from the widgets, the form's fields and the files in the test's
 * folder. SetUp shows the fixture's form in a window, and the helpers of WindowGui find the widget
 * that stands for a form control. A handler runs inside the click that starts it, so whatever must
 * happen during a run is set up beforehand with a timer and takes place when the handler lets
 * events through. Local variables carry what was seen then to the checks after the click.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "platform/dialogs.h"
#include "platform/float_to_str.h"
#include "platform/qt/qt_forms.h"
#include "platform/qt/qt_test_app.h"
#include "window/Unit1.h"
#include "window/window_fixture.h"

using namespace window_test;

namespace {

class WindowGui : public testing::Test, public window_fixture {
  protected:
    // The application object has to exist before the first widget, so it comes first. Waiting for
    // exposure matters because the tests grab pixels and send input, which need a window that is
    // really on screen.
    void SetUp() override {
        qt_test::app();
        window = platform::qt::show_form(*form);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Destroys the window while form, which belongs to the fixture base, is still alive.
    void TearDown() override { window.reset(); }

    // The cast gives null when the control is shown by another widget class than W. Most callers
    // use the result at once, so W must match the kind of the control.
    template <class W>
    W* widget(const platform::TControl& c) {
        return qobject_cast<W*>(window->widget_of(c));
    }
    QSlider* slider(const platform::TTrackBar& t) { return widget<QSlider>(t); }
    QPlainTextEdit* memo() { return widget<QPlainTextEdit>(form->Memo1); }
    void click(const platform::TButton& b) {
        QTest::mouseClick(widget<QPushButton>(b), Qt::LeftButton);
    }
    // Reads the memo as the widget holds it, one entry per text block, with the spaces at both
    // ends of a line kept. The expected texts therefore contain them, as in " q = 345 ".
    std::vector<std::string> memo_lines() {
        std::vector<std::string> lines;
        for (QTextBlock b = memo()->document()->begin(); b.isValid(); b = b.next())
            lines.push_back(b.text().toStdString());
        return lines;
    }
    // Grabs what the widget paints instead of reading the form's image, so a drawing that never
    // reached the screen is noticed.
    QImage shown(const platform::TImage& image) {
        return window->widget_of(image)->grab().toImage();
    }

    std::unique_ptr<platform::qt::FormWindow> window;
};

// Expected texts are written with a point; the report uses the decimal separator of the locale.
// Every point in s is replaced, so pass only text whose points are decimal ones.
std::string real(std::string s) {
    for (char& c : s)
        if (c == '.') c = platform::locale_decimal_separator();
    return s;
}

bool all_white(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != QColor(255, 255, 255)) return false;
    return true;
}

// The window as it comes up, before any command: the layout's texts and sizes, white plots, no
// file, and the focus on the first button.
TEST_F(WindowGui, StartState) {
    EXPECT_EQ(window->windowTitle(), "Form1");
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(memo()->toPlainText(), "Memo1");
    const QImage plot1 = shown(form->Image1), plot2 = shown(form->Image2);
    EXPECT_EQ(plot1.size(), QSize(320, 240));
    EXPECT_EQ(plot2.size(), QSize(361, 281));
    EXPECT_TRUE(all_white(plot1));
    EXPECT_TRUE(all_white(plot2));
    EXPECT_TRUE(files_in(dir.path()).empty());
    EXPECT_EQ(form->m, 0);  // nothing computed
    EXPECT_EQ(QApplication::focusWidget(), window->widget_of(form->Button_Estim_a));
}

TEST_F(WindowGui, GeometryCaptionsRangesAndFonts) {
    const TForm1& f = *form;
    for (const platform::control_ref& c : f.Controls) {
        // Controls holds a variant of pointers to the concrete control types; the explicit return
        // type brings them all to the common base.
        const platform::TControl* control =
            std::visit([](auto* p) -> const platform::TControl* { return p; }, c);
        const QWidget* w = window->widget_of(*control);
        ASSERT_NE(w, nullptr) << control->Name;
        EXPECT_EQ(w->pos(), QPoint(control->Left, control->Top)) << control->Name;
        EXPECT_EQ(w->height(), control->Height) << control->Name;
        // A label may grow beyond its layout width, since its text can need more room in the font
        // in use. Other controls must keep the width exactly.
        if (std::holds_alternative<platform::TLabel*>(c))
            EXPECT_GE(w->width(), control->Width) << control->Name;
        else
            EXPECT_EQ(w->width(), control->Width) << control->Name;
    }
    EXPECT_EQ(widget<QPushButton>(f.Button_Estim_a)->text(), "Estimation model A");
    EXPECT_EQ(widget<QPushButton>(f.Button_Estim_b)->text(), "Estimation model B");
    EXPECT_EQ(widget<QPushButton>(f.Button2)->text(), "Generate Data");
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    for (const platform::TLabel* l : {&f.Label1, &f.Label2, &f.Label3}) {
        auto* label = widget<QLabel>(*l);
        EXPECT_EQ(label->text().toStdString(), l->Caption);
        EXPECT_EQ(label->font().pointSize(), 12);
        // The family can be checked only where the layout's font is not installed; the label must
        // then fall back to the system's general font.
        if (!QFontDatabase::hasFamily("MS Sans Serif")) {
            EXPECT_EQ(label->font().family(), system.family());
        }
        // The label is at least as wide as its text needs, so the caption is not cut off.
        EXPECT_GE(label->width(), label->sizeHint().width());
    }
    EXPECT_EQ(window->font().pointSize(), 8);
    auto* group = widget<QGroupBox>(f.RadioGroup1);
    EXPECT_EQ(group->title(), "RadioGroup1");
    const auto radios = group->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    EXPECT_EQ(radios[0]->text(), "SIVIA");
    EXPECT_EQ(radios[1]->text(), "Monte-Carlo");
    EXPECT_TRUE(radios[0]->isChecked());
    // The positions are percentages of the range 0 to 100: with m = 500, 70 on the first bar means
    // q = 350.
    const std::pair<const platform::TTrackBar*, int> bars[] = {
        {&f.TrackBar_q, 70}, {&f.TrackBar_prob_a, 20}, {&f.TrackBar_prob_b, 20}};
    for (auto [t, position] : bars) {
        QSlider* s = slider(*t);
        EXPECT_EQ(s->orientation(), Qt::Horizontal);
        EXPECT_EQ(s->minimum(), 0);
        EXPECT_EQ(s->maximum(), 100);
        EXPECT_EQ(s->value(), position);
        EXPECT_EQ(s->tickInterval(), 1);
        EXPECT_EQ(s->tickPosition(), QSlider::TicksBelow);
    }
}

TEST_F(WindowGui, MenuBarAboveAndStatusBarBelowCoverNoControl) {
    QStringList menus;
    // Hidden entries are skipped, so the list holds just what the user sees. The ampersands mark
    // the access keys and are part of the text.
    for (QAction* a : window->menuBar()->actions())
        if (a->isVisible()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Model", "&View", "&Help"}));
    ASSERT_TRUE(window->action_of(form->AboutItem));
    EXPECT_EQ(window->action_of(form->AboutItem)->text(), "&About Morvelle");
    // At the design size and maximized, every control lies above the status bar (the report box
    // reaches beyond the design width, as it always did).
    for (bool maximized : {false, true}) {
        // The first pass measures the design size. The call at the end of the loop maximizes the
        // window again for the second pass.
        if (!maximized) window->showNormal();
        // Lets the event loop run, so that the resize and the new layout have happened before
        // anything is measured.
        QTest::qWait(1);
        QWidget* client = window->client();
        // QRect::bottom() is the last row inside the rectangle, hence the 1: a menu bar on rows 0
        // to 21 has bottom 21, and the client area may start at row 22.
        EXPECT_GE(client->geometry().top(), window->menuBar()->geometry().bottom() + 1);
        EXPECT_LE(client->geometry().bottom(), window->statusBar()->geometry().top() - 1);
        for (const platform::control_ref& c : form->Controls) {
            const QWidget* w = std::visit([this](auto* p) { return window->widget_of(*p); }, c);
            // Strictly less, because the last visible row of the client area is its height minus
            // 1.
            EXPECT_LT(w->geometry().bottom(), client->height()) << maximized;
        }
        // The maximized size depends on the screen, so only the normal size has a fixed value to
        // compare with.
        if (!maximized) {
            EXPECT_EQ(client->size(), QSize(form->Width, form->Height));
        }
        window->showMaximized();
    }
}

TEST_F(WindowGui, TabOrder) {
    const std::vector<QWidget*> expected = {
        window->widget_of(form->Button_Estim_a),  window->widget_of(form->TrackBar_q),
        window->widget_of(form->Button2),         window->widget_of(form->Memo1),
        window->widget_of(form->TrackBar_prob_a), window->widget_of(form->TrackBar_prob_b),
        window->widget_of(form->Button_Estim_b),  window->widget_of(form->RadioGroup1)};
    window->activateWindow();
    EXPECT_EQ(QApplication::focusWidget(), expected[0]);
    for (std::size_t i = 1; i < expected.size(); ++i) {
        // Tab goes to whichever widget has the focus now, so one wrong step shows at its own
        // index. The memo is in the chain too: there Tab has to move on and not be typed into the
        // text.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // The last stop is the radio group, but a group box passes the focus on: its first button,
        // the one checked at the start, receives it.
        if (i + 1 == expected.size())
            EXPECT_EQ(focus,
                      widget<QGroupBox>(form->RadioGroup1)->findChildren<QRadioButton*>()[0]);
        else
            EXPECT_EQ(focus, expected[i]) << i;
    }
}

TEST_F(WindowGui, SliderChangeShowsTheReportAsSixLinesAndABlank) {
    QSlider* q = slider(form->TrackBar_q);
    q->setFocus();
    // One step to the left takes the slider from 70 to 69, and q becomes 69 % of 500, which is
    // 345.
    QTest::keyClick(q, Qt::Key_Left);
    EXPECT_EQ(form->TrackBar_q.Position(), 69);
    const auto lines = memo_lines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "m = 500 ");
    EXPECT_EQ(lines[1], " q = 345 ");
    // rfind with start 0 can match at the beginning only, so this tests the prefix and leaves the
    // computed number open.
    EXPECT_EQ(lines[2].rfind(" Prior feasible probability for model a = ", 0), 0u);
    EXPECT_EQ(lines[4], real(" prob_a = 0.2 "));
    EXPECT_EQ(lines[5], real(" prob_b = 0.2 "));
    EXPECT_EQ(lines[6], " ");
    // The widget shows the line breaks as its own paragraphs; no carriage return may remain
    // visible in the text.
    EXPECT_EQ(memo()->toPlainText().count('\r'), 0);
    // "m = 500" takes positions 0 to 6, so the first separator, a space, a line break and a space,
    // starts at 7.
    EXPECT_EQ(form->Memo1.Text().find(" \r\n "), 7u);  // the text keeps its separators
    // Moving a slider only updates the report: no file is written and the data plot stays white.
    EXPECT_TRUE(files_in(dir.path()).empty());
    EXPECT_TRUE(all_white(shown(form->Image2)));
}

TEST_F(WindowGui, CouplingMovesTheOtherSlider) {
    // The two percentages may not add up to more than 100. Here 90 + 20 would be 110, so the other
    // slider is pushed down to 10, both in the form and in its widget.
    slider(form->TrackBar_prob_a)->setValue(90);  // as a drag by the user does
    EXPECT_EQ(form->TrackBar_prob_a.Position(), 90);
    EXPECT_EQ(form->TrackBar_prob_b.Position(), 10);
    EXPECT_EQ(slider(form->TrackBar_prob_b)->value(), 10);
    auto lines = memo_lines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[4], real(" prob_a = 0.9 "));
    EXPECT_EQ(lines[5], real(" prob_b = 0.1 "));

    // The coupling works in the other direction as well: 90 + 50 is 140, so the first slider falls
    // to 50.
    slider(form->TrackBar_prob_b)->setValue(50);
    EXPECT_EQ(slider(form->TrackBar_prob_a)->value(), 50);
    lines = memo_lines();
    EXPECT_EQ(lines[4], real(" prob_a = 0.5 "));
    EXPECT_EQ(lines[5], real(" prob_b = 0.5 "));
}

TEST_F(WindowGui, QSliderAtBothEnds) {
    QSlider* q = slider(form->TrackBar_q);
    q->setFocus();
    // End and Home jump to the limits of the range, 100 and 0, which give q = m = 500 and q = 0.
    QTest::keyClick(q, Qt::Key_End);
    EXPECT_EQ(form->q, 500);
    EXPECT_EQ(memo_lines().at(1), " q = 500 ");
    QTest::keyClick(q, Qt::Key_Home);
    EXPECT_EQ(form->q, 0);
    EXPECT_EQ(memo_lines().at(1), " q = 0 ");
}

TEST_F(WindowGui, GenerateDataTwiceWritesTwoDataSets) {
    click(form->Button2);
    const std::string first = read_file(dir.path() / "data.txt");
    // One header line and 500 measurements.
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 501);
    EXPECT_EQ(bitmap_size(read_file(dir.path() / "R_data_0.bmp")), std::make_pair(361, 281));
    EXPECT_EQ(memo_lines().at(1), " q = 350 ");
    const QImage plot = shown(form->Image2);
    EXPECT_FALSE(all_white(plot));
    EXPECT_EQ(plot.pixelColor(0, 0), QColor(255, 255, 255));
    // Counts the silver pixels on screen. The total can equal that of the form's image only if the
    // widget shows the image pixel for pixel, without scaling or smoothing.
    int silver = 0;
    for (int y = 0; y < plot.height(); ++y)
        for (int x = 0; x < plot.width(); ++x)
            silver += plot.pixelColor(x, y) == QColor(0xC0, 0xC0, 0xC0);
    EXPECT_EQ(silver, count_pixels(form->Image2, platform::clSilver));

    click(form->Button2);
    const std::string second = read_file(dir.path() / "data.txt");
    // The second click draws new measurements, so the file is replaced by different contents of
    // the same length and is not appended to.
    EXPECT_NE(first, second);
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 501);
    EXPECT_TRUE(all_white(shown(form->Image1)));
}

TEST_F(WindowGui, UnwritableFolderShowsTheErrorAndTheWindowStaysUsable) {
    // This folder does not exist, so saving the data and saving the bitmap both fail.
    form->estimation.dir = dir.path() / "missing";
    const auto boxes = qt_test::catch_message_boxes([&] { click(form->Button2); });
    // Both failures come in a single message, which has to name both files.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("data.txt"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("R_data_0.bmp"), std::string::npos) << boxes[0];
    EXPECT_FALSE(all_white(shown(form->Image2)));  // the drawing stands
    EXPECT_TRUE(window->isVisible());
    // After the error the window must not count as busy; the steps below then show that it still
    // takes input.
    EXPECT_FALSE(window->busy());

    QSlider* q = slider(form->TrackBar_q);
    q->setFocus();
    QTest::keyClick(q, Qt::Key_Home);
    EXPECT_EQ(memo_lines().at(1), " q = 0 ");
    // With the folder restored, the same click works without any message and writes the bitmap.
    form->estimation.dir = dir.path();
    EXPECT_TRUE(qt_test::catch_message_boxes([&] { click(form->Button2); }).empty());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "R_data_0.bmp"));
}

TEST_F(WindowGui, TypedTextStaysUntilTheNextSliderChange) {
    memo()->setFocus();
    memo()->selectAll();
    QTest::keyClicks(memo(), "notes");
    QTest::keyClick(memo(), Qt::Key_Return);
    QTest::keyClicks(memo(), "more");
    // A Return typed by the user reaches the form as a carriage return and a line feed, the same
    // separator that the report uses.
    EXPECT_EQ(form->Memo1.Text(), "notes\r\nmore");
    // The value has to differ from the present 20: setting a slider to the value it already has
    // reports no change, and the typed text would stay.
    slider(form->TrackBar_prob_b)->setValue(21);
    EXPECT_EQ(memo_lines().at(0), "m = 500 ");
}

TEST_F(WindowGui, RadioGroupSelectsTheMethod) {
    auto radios = widget<QGroupBox>(form->RadioGroup1)->findChildren<QRadioButton*>();
    // Aims at the indicator near the left edge. A radio button reacts to clicks on its indicator
    // and text, and the middle of a wide one may lie beyond both.
    QTest::mouseClick(radios[1], Qt::LeftButton, {}, QPoint(6, radios[1]->height() / 2));
    EXPECT_EQ(form->RadioGroup1.ItemIndex(), 1);
    QTest::mouseClick(radios[0], Qt::LeftButton, {}, QPoint(6, radios[0]->height() / 2));
    EXPECT_EQ(form->RadioGroup1.ItemIndex(), 0);
}

TEST_F(WindowGui, CloseDuringALongHandlerStopsItAtARepaintThenQuits) {
    auto* plot = qobject_cast<platform::qt::ImageWidget*>(window->widget_of(form->Image1));
    // Counts the passes of the loop. The cap of 100000000 lets the test fail instead of hanging if
    // the stop never comes.
    long long rounds = 0;
    // Replaces the estimation by a loop that ends when the stop flag is set. It runs to its end
    // inside the click below, so the references to local variables stay valid.
    form->Button_Estim_a.OnClick = [&](platform::TObject*) {
        // Asks to close from the event loop, which only runs inside the repaints below.
        QTimer::singleShot(0, window.get(), [&] { window->close(); });
        while (!form->stop_requested && rounds < 100000000) {
            // The remainder keeps the column within 0 to 319, the width of the image, however many
            // rounds pass.
            form->Image1.set_pixel(static_cast<int>(rounds % 320), 0, platform::clBlack);
            // Repainting is what lets events through; without it the posted close would wait until
            // the loop reached its cap.
            form->Image1.Refresh();
            ++rounds;
        }
    };
    click(form->Button_Estim_a);
    EXPECT_TRUE(form->stop_requested);
    // Staying below the cap shows that the flag, not the emergency limit, ended the loop.
    EXPECT_LT(rounds, 100000000);
    EXPECT_GE(plot->repaints(), 1);
    // Closing takes effect as well as stopping the handler: the window is gone once the click
    // returns.
    EXPECT_FALSE(window->isVisible());
}

// During a long handler that says it runs: the Stop button shows, the user's input is dropped
// (not carried out afterwards), and Escape or the Stop button stops the handler at its next
// check; the window stays open and the button goes again.
TEST_F(WindowGui, DuringARunInputIsDroppedAndEscapeOrStopStopsIt) {
    QPushButton* stop = window->stop_button();
    ASSERT_TRUE(stop);
    enum class how { escape, stop_button };
    for (const how way : {how::escape, how::stop_button}) {
        SCOPED_TRACE(way == how::escape ? "Escape" : "Stop");
        int generated = 0;
        // Counts the clicks that are carried out, in place of generating data. The counter must
        // stay at 0 during the run and rise to 1 with the click after it.
        form->Button2.OnClick = [&](platform::TObject*) { ++generated; };
        bool shown_during_run = false;
        bool busy_cursor = false;
        long long rounds = 0;
        form->Button_Estim_a.OnClick = [&](platform::TObject*) {
            // Marks the form as running until the handler returns. It has to come before the two
            // readings below, which look for the Stop button and the wait cursor that go with a
            // run.
            const platform::running_scope running(*form);
            shown_during_run = stop->isVisible();
            busy_cursor = window->client()->cursor().shape() == Qt::WaitCursor;
            // A click and then the stop, both from the event loop that the repaints run.
            QTimer::singleShot(0, window.get(), [&] { click(form->Button2); });
            // The 20 ms put the stop after the click on the other button, which is due at 0 ms, so
            // that click arrives while the run is still going on.
            QTimer::singleShot(20, window.get(), [&] {
                if (way == how::escape)
                    QTest::keyClick(window.get(), Qt::Key_Escape);
                else
                    QTest::mouseClick(stop, Qt::LeftButton);
            });
            while (!form->stop_requested && rounds < 100000000) {
                form->Image1.set_pixel(static_cast<int>(rounds % 320), 0, platform::clBlack);
                form->Image1.Refresh();
                ++rounds;
            }
        };
        click(form->Button_Estim_a);
        // Delivers whatever is still queued. A click that had merely been put off until after the
        // run would be carried out here and raise the counter.
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown_during_run);
        EXPECT_TRUE(busy_cursor);
        EXPECT_NE(window->client()->cursor().shape(), Qt::WaitCursor);
        // The flag stays set when the run is over; it is cleared when the next handler starts, as
        // the last check of the loop shows.
        EXPECT_TRUE(form->stop_requested);
        EXPECT_LT(rounds, 100000000);
        EXPECT_EQ(generated, 0);  // the click during the run was not carried out
        EXPECT_FALSE(stop->isVisible());
        EXPECT_TRUE(window->isVisible());
        // The next handler starts without the stop.
        click(form->Button2);
        EXPECT_EQ(generated, 1);
        EXPECT_FALSE(form->stop_requested);
    }
}

// A real estimation: at its first look at the events the status bar says what runs, with the
// progress line of morvelle-batch, and the Stop button shows; at its end the result line.
TEST_F(WindowGui, AnEstimationShowsItsProgressThenItsResult) {
    // Position 10 gives q = 50, the number expected in both status lines.
    form->TrackBar_q.SetPosition(10);
    QString during;
    bool stop_shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QString now = window->status_label()->text();
        // Keeps the first matching text only. That is why the expected line has all its counters
        // at 0 and a time of 0.000 s.
        if (during.isEmpty() && now.startsWith("Estimating")) {
            during = now;
            stop_shown = window->stop_button()->isVisible();
        }
    });
    // With an interval of 0 the timer fires whenever the event loop runs, so the label is looked
    // at as soon as the estimation lets events through.
    poll.start(0);
    click(form->Button_Estim_a);
    poll.stop();
    EXPECT_EQ(during.toStdString(),
              "Estimating model a by SIVIA, m = 500, q = 50 (Escape or Stop stops it): boxes 0, "
              "queue 0, retained 0, cuts 0, 0.000 s");
    EXPECT_TRUE(stop_shown);
    EXPECT_FALSE(window->stop_button()->isVisible());
    // Only the beginning is compared; what follows the last separator is left open.
    EXPECT_TRUE(window->status_label()->text().startsWith(
        QString::fromUtf8("500 generated measurements \u00b7 model a by SIVIA, m = 500, q = 50 "
                          "\u00b7 no parameter vector is consistent \u00b7 ")))
        << window->status_label()->text().toStdString();
}

// The mouse over a plot: the status bar shows the model coordinates under it (pixel centres,
// p1 across and p2 up; t and y), and the line it showed before once the mouse leaves.
TEST_F(WindowGui, CoordinatesUnderTheMouseInTheStatusBar) {
    // Gives the status bar a known text, which must return after the mouse has left the plot.
    form->show_status("before");
    QWidget* parameters = window->widget_of(form->Image1);
    QTest::mouseMove(parameters, QPoint(159, 119));  // the centre pixel of 320 x 240
    // Pixel centres lie half a pixel in, and both axes run from -10 to 10: p1 = -10 + 20 * 159.5 /
    // 320 = -0.03125, and p2 = 10 - 20 * 119.5 / 240 = 0.04167. The sign is the typographic minus,
    // not a hyphen.
    EXPECT_EQ(window->status_label()->text().toStdString(), "p1 = \u22120.03125, p2 = 0.04167");
    QTest::mouseMove(window->widget_of(form->Image2), QPoint(0, 280));
    // Column 0 of 361 over t from 0 to 10 gives 10 * 0.5 / 361 = 0.01385. Row 280 of 281 gives y =
    // 10 - 20 * 280.5 / 281 = -9.964.
    EXPECT_EQ(window->status_label()->text().toStdString(), "t = 0.01385, y = \u22129.964");
    // The leave event is sent directly, so the test does not depend on where the pointer goes
    // next.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(window->widget_of(form->Image2), &leave);
    EXPECT_EQ(window->status_label()->text(), "before");
}

// A rectangle dragged with the mouse on the parameter plot zooms; the View menu's actions reset
// it; the status bar shows the zoom while it is active.
TEST_F(WindowGui, MouseDragOnTheParameterPlotZoomsAndViewResetsIt) {
    QWidget* plot = window->widget_of(form->Image1);
    QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(152, 114));
    QTest::mouseMove(plot, QPoint(160, 120));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(167, 125));
    // The pixels under both ends of the drag belong to the zoom. Columns 152 to 167 span 152 / 320
    // to 168 / 320 of the width 20, which is -0.5 to 0.5; rows 114 to 125 span 114 / 240 to 126 /
    // 240 of the height, which is 0.5 down to -0.5.
    EXPECT_EQ(form->domain, (search_domain{-0.5, 0.5, -0.5, 0.5, 0.002}));
    const QString shown = window->status_label()->text();
    EXPECT_TRUE(
        shown.endsWith(QString::fromUtf8("zoom active: p1 \u22120.5..0.5, p2 "
                                         "\u22120.5..0.5, epsilon 0.002")))
        << shown.toStdString();
    EXPECT_TRUE(files_in(dir.path()).empty());  // no estimation yet: nothing runs

    QAction* reset = window->action_of(form->ResetZoomItem);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->text(), "&Reset zoom");
    ASSERT_TRUE(window->action_of(form->ZoomToResultItem));
    reset->trigger();
    EXPECT_EQ(form->domain, search_domain{});
    // Nothing else had been shown in the status bar, so it is empty again once the zoom text goes.
    EXPECT_EQ(window->status_label()->text(), "");
}

// View > Plot axes... in the window: a dialog of two lists of the set's parameters; the plot
// shown is redrawn on the axes chosen, its labels renamed.
TEST_F(WindowGui, PlotAxesDialogRedrawsTheParameterPlot) {
    form->TrackBar_q.SetPosition(90);
    click(form->Button_Estim_a);
    const QImage live = shown(form->Image1);
    // The dialog hooks are shared by the whole program. They are kept here and put back below, so
    // that later tests find the ones they had.
    const platform::dialog_hooks saved = platform::dialogs();
    platform::qt::install_dialogs();
    std::vector<int> counts;
    // The menu action does not return while its modal dialog is open. The timer keeps firing in
    // the dialog's own event loop and operates the dialog from there.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // No dialog is open yet; the next tick looks again.
        if (d == nullptr) return;
        const auto lists = d->findChildren<QComboBox*>();
        for (QComboBox* l : lists) counts.push_back(l->count());
        // Guards the two indexes. With another number of lists the dialog is still accepted, so
        // the test goes on and fails at the counts instead of hanging.
        if (lists.size() == 2) {
            lists[0]->setCurrentText("p2");
            lists[1]->setCurrentText("p1");
        }
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    poll.start();
    QAction* item = window->action_of(form->PlotAxesItem);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), QString::fromUtf8("Plot &axes\u2026"));
    item->trigger();
    poll.stop();
    platform::dialogs() = saved;
    // Two entries of 2: both lists offer two parameters, and the dialog was handled exactly once.
    EXPECT_EQ(counts, (std::vector<int>{2, 2}));
    EXPECT_EQ(form->plot_axes, (results::parameter_axes{2, 1}));
    // No second estimation was started, so the picture changed because the existing result was
    // drawn again with its axes swapped.
    EXPECT_NE(shown(form->Image1), live);
    EXPECT_EQ(widget<QLabel>(form->P1AxisLabel)->text(), "p2");
    EXPECT_EQ(widget<QLabel>(form->P2AxisLabel)->text(), "p1");
}

}  // namespace
