/*
 * Checks menus, the status bar, file drops, rectangle selection and the standard dialogs through
 * the real Qt widgets. menu_form writes a line to its log from each menu handler, so the Menus
 * tests can trigger an item's action and compare the log, or change an item and compare its
 * action. A dialog blocks its caller in a modal loop, so with_dialog and catch_message_boxes
 * answer it from a timer that fires within that loop. The dialog hooks and Application are global,
 * so the tests that change them put them back at the end.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/qt/qt_forms.h"
#include "platform/qt/qt_test_app.h"

using namespace platform;
using namespace platform::qt;

namespace {

// A form with a File menu (a recent-files list rebuilt at run time), an empty View menu, a
// Help menu, a button, an image and a status bar.
struct menu_form : TForm {
    TButton button;
    TImage image{50, 40};
    TMemo memo;
    // Members are initialised in declaration order, which makes File, View, Help the order in the
    // menu bar and has each menu ready before items are added to it. The references must stay
    // valid while set_recent inserts and removes other items.
    TMenu& file = Menu.Add("&File", "FileMenu");
    TMenu& view = Menu.Add("&View", "ViewMenu");
    TMenu& help = Menu.Add("&Help", "HelpMenu");
    TMenuItem& open = file.Add("&Open...", "Ctrl+O");
    // Marks the end of the recent entries. Its index moves with them: 1 with none, 3 with two.
    TMenuItem& recent_end = file.AddSeparator();
    TMenuItem& mark = file.Add("&Mark outliers");
    TMenuItem& about = help.Add("&About");
    std::vector<std::string> log;

    menu_form() {
        Caption = "Menus";
        Width = 300;
        Height = 200;
        button.SetBounds(10, 10, 80, 25);
        button.Caption = "Go";
        button.TabOrder = 0;
        image.Left = 100;
        image.Top = 150;
        InsertControl(button);
        InsertControl(image);
        memo.SetBounds(160, 10, 100, 50);
        InsertControl(memo);
        StatusBar.Visible = true;
        StatusBar.SetSimpleText("ready");
        open.OnClick = [this](TObject*) { log.push_back("open"); };
        mark.Checkable = true;
        // Reads the state after the click has changed it, so the first click on the unchecked item
        // logs "mark on".
        mark.OnClick = [this](TObject*) { log.push_back(mark.Checked() ? "mark on" : "mark off"); };
        about.OnClick = [this](TObject*) { log.push_back("about"); };
    }
    // Replaces the recent entries (between Open and the separator); each one, when clicked,
    // empties the list, so that the clicked item itself goes away.
    void set_recent(const std::vector<std::string>& names) {
        // The range excludes its end. With two recent entries the separator is at 3, so items 1
        // and 2 go; with none it is at 1 and nothing is removed.
        file.RemoveRange(1, static_cast<std::size_t>(file.IndexOf(recent_end)));
        std::size_t at = 1;
        // Counting the position up keeps the names in the order given, where a fixed position 1
        // would reverse them.
        for (const std::string& n : names)
            file.Insert(at++, n, {}, [this, n](TObject*) {
                // The name is used before the list is emptied, because set_recent removes the very
                // item this handler belongs to.
                log.push_back("recent " + n);
                set_recent({});
            });
    }
};

class Menus : public testing::Test {
  protected:
    void SetUp() override {
        qt_test::app();
        window = show_form(form);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Counts visible titles only, since an empty menu may have a hidden action in the bar.
    QStringList menu_titles() {
        QStringList titles;
        for (QAction* a : window->menuBar()->actions())
            if (a->isVisible()) titles << a->text();
        return titles;
    }
    // Finds the menu by its caption, so captions must differ within the bar. Separators are listed
    // as "-", and a menu that is not in the bar gives an empty list.
    QStringList action_texts(const TMenu& menu) {
        QStringList texts;
        for (QAction* a : window->menuBar()->actions())
            if (a->text() == QString::fromStdString(menu.Caption))
                for (QAction* item : a->menu()->actions())
                    texts << (item->isSeparator() ? "-" : item->text());
        return texts;
    }

    // Declared before the window, so the window goes first and never refers to destroyed controls.
    menu_form form;
    std::unique_ptr<FormWindow> window;
};

TEST_F(Menus, MenuBarShowsTheMenusThatHoldItems) {
    EXPECT_EQ(menu_titles(), (QStringList{"&File", "&Help"}));
    EXPECT_EQ(action_texts(form.file), (QStringList{"&Open...", "-", "&Mark outliers"}));
    QAction* open = window->action_of(form.open);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_FALSE(open->isCheckable());
    EXPECT_TRUE(window->action_of(form.mark)->isCheckable());
    // A separator has nothing to trigger, so the lookup gives null for it.
    EXPECT_EQ(window->action_of(form.recent_end), nullptr);

    // A menu filled later appears in its place.
    form.view.Add("&Zoom to result");
    EXPECT_EQ(menu_titles(), (QStringList{"&File", "&View", "&Help"}));
}

TEST_F(Menus, ClientAreaLiesBetweenTheBars) {
    QWidget* client = window->client();
    EXPECT_EQ(client->size(), QSize(form.Width, form.Height));  // the bars come on top
    EXPECT_EQ(window->widget_of(form.button)->parentWidget(), client);
    EXPECT_EQ(window->widget_of(form.button)->geometry(), QRect(10, 10, 80, 25));
    // The bottom() of a QRect is its last row, not the one after: a bar 20 high at the top ends at
    // 19, and the client area may start at 20. The status bar below is checked the same way.
    EXPECT_GE(client->geometry().top(), window->menuBar()->geometry().bottom() + 1);
    EXPECT_LE(client->geometry().bottom(), window->statusBar()->geometry().top() - 1);
    ASSERT_TRUE(window->status_label());
    EXPECT_EQ(window->status_label()->text(), "ready");
    // The label must follow a text set after the window was shown, not just the initial one.
    form.StatusBar.SetSimpleText("1,234 measurements from lab.csv");
    EXPECT_EQ(window->status_label()->text(), "1,234 measurements from lab.csv");
}

TEST_F(Menus, ActionsRunTheItemsAndFollowTheirState) {
    window->action_of(form.open)->trigger();
    // Triggering a checkable action toggles it as a click does, and the item's own state has to
    // follow before the handler reads it.
    window->action_of(form.mark)->trigger();
    EXPECT_TRUE(window->action_of(form.mark)->isChecked());
    window->action_of(form.mark)->trigger();
    EXPECT_EQ(form.log, (std::vector<std::string>{"open", "mark on", "mark off"}));

    // The other direction: changes made to the items by the program must show in their actions.
    form.open.SetEnabled(false);
    form.mark.SetChecked(true);
    form.about.SetCaption("&About Menus");
    EXPECT_FALSE(window->action_of(form.open)->isEnabled());
    EXPECT_TRUE(window->action_of(form.mark)->isChecked());
    EXPECT_EQ(window->action_of(form.about)->text(), "&About Menus");
}

TEST_F(Menus, ShortcutReachesTheItem) {
    window->activateWindow();
    // Qt delivers a shortcut only to the active window, and activation may take the window system
    // a moment.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(form.log, std::vector<std::string>{"open"});
}

TEST_F(Menus, BusyWindowIgnoresTheMenuAndShowsTheItemsStateAgain) {
    form.button.OnClick = [this](TObject*) {
        // Qt toggles the action's check mark by itself before the window can refuse the click. The
        // window must therefore put the mark back, or it would show a state the item does not
        // have.
        window->action_of(form.mark)->trigger();  // while the button's handler runs
        window->action_of(form.open)->trigger();
    };
    QTest::mouseClick(window->widget_of(form.button), Qt::LeftButton);
    EXPECT_TRUE(form.log.empty());
    EXPECT_FALSE(form.mark.Checked());
    EXPECT_FALSE(window->action_of(form.mark)->isChecked());
}

TEST_F(Menus, ItemsAddedAndRemovedWhileTheProgramRuns) {
    form.set_recent({"lab.csv", "data.txt"});
    EXPECT_EQ(action_texts(form.file),
              (QStringList{"&Open...", "lab.csv", "data.txt", "-", "&Mark outliers"}));
    // The clicked item removes itself and its neighbours.
    window->action_of(*form.file.Items()[2])->trigger();
    EXPECT_EQ(form.log, std::vector<std::string>{"recent data.txt"});
    EXPECT_EQ(action_texts(form.file), (QStringList{"&Open...", "-", "&Mark outliers"}));
    // Carries out deletions postponed with deleteLater now, so that the next trigger works on a
    // menu whose removed actions are really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window->action_of(form.open)->trigger();
    EXPECT_EQ(form.log.back(), "open");
}

// The caller owns the result. Drag and drop events only point to their data, so it must outlive
// each event made from it.
QMimeData* files_data(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

TEST_F(Menus, DroppedFileGoesToOpenFile) {
    EXPECT_FALSE(window->acceptDrops());  // the form opens no files
    std::vector<std::string> opened;
    form.OnOpenFile = [&](const std::string& path) { opened.push_back(path); };
    // Shown again so that the window is built with the handler in place.
    window = show_form(form);
    ASSERT_TRUE(window->acceptDrops());
    const auto texts = window->findChildren<QPlainTextEdit*>();
    ASSERT_EQ(texts.size(), 1);
    // A text edit takes drops by default and would insert them as text, and the window would never
    // see the file.
    EXPECT_FALSE(texts[0]->acceptDrops());  // a file dropped there opens too

    const QPoint at(20, 20);
    std::unique_ptr<QMimeData> web(files_data({QUrl("https://example.org/lab.csv")}));
    // A web address names no local file, so a drag with nothing else is refused on entry.
    QDragEnterEvent refused(at, Qt::CopyAction, web.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());

    std::unique_ptr<QMimeData> local(
        files_data({QUrl("https://example.org/x"), QUrl::fromLocalFile("/data/lab.csv"),
                    QUrl::fromLocalFile("/data/second.csv")}));
    // The web address comes first and is passed over. Of the two local files only the first is
    // opened.
    QDragEnterEvent enter(at, Qt::CopyAction, local.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, local.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_TRUE(opened.empty());  // opened once the drag is over
    // Runs the event loop until the postponed opening has happened. A plain comparison here would
    // still see 0.
    QTRY_COMPARE(opened.size(), std::size_t(1));
    EXPECT_EQ(opened.front(), "/data/lab.csv");
}

TEST_F(Menus, DraggedRectangleOnAnImageIsReportedClamped) {
    QWidget* image = window->widget_of(form.image);
    std::vector<std::array<int, 4>> rects;
    // Without an OnSelectRect handler the click must do nothing. The count of one rectangle below
    // would also reveal a late report of it.
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(5, 5));  // takes no drags yet
    form.image.OnSelectRect = [&](int x1, int y1, int x2, int y2) {
        rects.push_back({x1, y1, x2, y2});
    };
    QTest::mousePress(image, Qt::LeftButton, {}, QPoint(30, 20));
    QTest::mouseMove(image, QPoint(10, 5));
    // Released outside the 50 by 40 image. x = -7 is clamped to 0 and y = 300 to 39, the last row.
    QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(-7, 300));
    ASSERT_EQ(rects.size(), 1u);
    // The corners come as start and end of the drag, not sorted, so x1 = 30 is greater than x2 =
    // 0. The move in between is not reported.
    EXPECT_EQ(rects.front(), (std::array<int, 4>{30, 20, 0, 39}));
}

TEST(QtDialogs, FiltersInQtsForm) {
    // Qt separates filters with ";;" and the patterns within one with spaces.
    EXPECT_EQ(to_qt_filters({{"Measurements", {"*.txt", "*.csv", "*.tsv"}}, {"All files", {"*"}}}),
              "Measurements (*.txt *.csv *.tsv);;All files (*)");
    EXPECT_EQ(to_qt_filters({}), "");
}

// Runs action while answer handles each modal dialog that opens.
template <class Dialog>
void with_dialog(const std::function<void(Dialog*)>& answer, const std::function<void()>& action) {
    // The action does not return until its dialog closes, so the answer has to come from a timer
    // served by the dialog's own event loop.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Modal widgets of other classes are passed over. The answer must close the dialog, or it
        // is called again on the next tick.
        if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) answer(d);
    });
    poll.start();
    action();
    poll.stop();
}

class QtDialogsInstalled : public testing::Test {
  protected:
    void SetUp() override {
        qt_test::app();
        // Saved before install_dialogs overwrites the global hooks. TearDown restores them, so
        // later tests do not open real dialogs by accident.
        saved = dialogs();
        install_dialogs();
    }
    void TearDown() override { dialogs() = saved; }
    dialog_hooks saved;
};

TEST_F(QtDialogsInstalled, FieldsDialogEnablesOkOnlyWhileEveryCheckPasses) {
    fields_request r;
    r.title = "Custom model";
    // An empty string means that the text passes, and anything else is the error to show.
    auto not_empty = [](const std::string& t) { return t.empty() ? "empty" : ""; };
    r.fields = {{"Expression", "", not_empty}, {"Epsilon", "0.04", not_empty}};
    // Sees the texts of all fields at once, in field order, for errors that no single field can
    // tell.
    r.check_all = [](const std::vector<std::string>& t) {
        return t[0] == "bad" ? std::string("does not parse") : std::string();
    };
    std::vector<std::string> seen_errors;
    std::vector<bool> ok_enabled;
    std::optional<std::vector<std::string>> result;
    with_dialog<QDialog>(
        [&](QDialog* d) {
            auto edits = d->findChildren<QLineEdit*>();
            QPushButton* ok = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            ok_enabled.push_back(ok->isEnabled());  // expression empty
            // Passes the field's own check, since it is not empty, and is refused by check_all
            // alone.
            QTest::keyClicks(edits[0], "bad");
            ok_enabled.push_back(ok->isEnabled());
            // The visibility test matters: an error label may exist while it is hidden.
            for (QLabel* l : d->findChildren<QLabel*>())
                if (l->isVisibleTo(d) && l->text() == "does not parse")
                    seen_errors.push_back(l->text().toStdString());
            edits[0]->setText("p1*t");
            ok_enabled.push_back(ok->isEnabled());
            ok->click();
        },
        [&] { result = ask_fields(r); });
    EXPECT_EQ(ok_enabled, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(seen_errors, std::vector<std::string>{"does not parse"});
    // The second field was not touched, so its proposed text is returned.
    EXPECT_EQ(result, (std::vector<std::string>{"p1*t", "0.04"}));
}

// A field shown by rule comes and goes with the texts (unchecked while hidden: OK stays
// enabled), the dialog's height with it; a field of choices is a list, its chosen text the
// answer.
TEST_F(QtDialogsInstalled, FieldsDialogShowsRowsByRuleAndListsChoices) {
    fields_request r;
    r.title = "Custom model";
    r.fields.emplace_back("y =", "p1*t");
    // The rule reads the expression in field 0, so the row is there only while that text contains
    // "p3". Its own text starts empty, which its check refuses as soon as the row is shown.
    r.fields.emplace_back(
        "p3 from:to", "", [](const std::string& t) { return t.empty() ? "empty" : ""; },
        [](const std::vector<std::string>& t) { return t[0].find("p3") != std::string::npos; });
    // With no check and no rule the row is shown throughout and cannot block OK. The proposed text
    // "p2" selects the second choice.
    r.fields.emplace_back("across", "p2", nullptr, nullptr, std::vector<std::string>{"p1", "p2"});
    std::vector<bool> shown, ok_enabled;
    bool heights_fit = false;  // taller with the row, back to its height without it
    std::optional<std::vector<std::string>> result;
    with_dialog<QDialog>(
        [&](QDialog* d) {
            auto* form = d->findChild<QFormLayout*>();
            auto edits = d->findChildren<QLineEdit*>();
            auto* list = d->findChild<QComboBox*>();
            QPushButton* ok = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            shown.push_back(form->isRowVisible(1));
            ok_enabled.push_back(ok->isEnabled());
            const int initial = d->height();
            QTest::keyClicks(edits[0], " + p3");
            shown.push_back(form->isRowVisible(1));
            ok_enabled.push_back(ok->isEnabled());  // p3's range empty
            const int taller = d->height();
            // Taking p3 out again must hide the row and give back its height, not just leave an
            // empty space.
            edits[0]->setText("p1*t");
            shown.push_back(form->isRowVisible(1));
            heights_fit = d->height() == initial && taller > initial;
            edits[0]->setText("p1*t + p3");
            edits[1]->setText("0:1");
            ok_enabled.push_back(ok->isEnabled());
            EXPECT_EQ(list->count(), 2);
            EXPECT_EQ(list->currentText(), "p2");
            list->setCurrentIndex(0);
            ok->click();
        },
        [&] { result = ask_fields(r); });
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(heights_fit);
    // Enabled while the empty p3 row is hidden, disabled once it appears still empty, and enabled
    // again with "0:1" in it.
    EXPECT_EQ(ok_enabled, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(result, (std::vector<std::string>{"p1*t + p3", "0:1", "p1"}));
}

TEST_F(QtDialogsInstalled, NumberAndMessageBoxes) {
    std::optional<double> number;
    double proposed = 0;
    with_dialog<QInputDialog>(
        [&](QInputDialog* d) {
            proposed = d->doubleValue();
            d->setDoubleValue(0.25);
            d->accept();
        },
        [&] {
            number = ask_number({"Output error", "Half-width", 0.1, 0, 100, 6});
        });
    EXPECT_EQ(proposed, 0.1);
    EXPECT_EQ(number, 0.25);
    // number still holds 0.25 from the accepted dialog, so the empty result below comes from this
    // cancelled one.
    with_dialog<QInputDialog>([](QInputDialog* d) { d->reject(); },
                              [&] {
                                  number = ask_number({"Output error", "E", 0.1});
                              });
    EXPECT_EQ(number, std::nullopt);

    // The message and the about text both appear in a QMessageBox, so one catcher reads them, in
    // the order they open.
    const auto texts = qt_test::catch_message_boxes([] {
        show_message(message_kind::warning, "Morvelle", "careful");
        show_about("About Morvelle", "Morvelle 0.2.0");
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"careful", "Morvelle 0.2.0"}));
}

TEST(ApplicationBinding, ArgumentsToolkitAndTheStartFile) {
    qt_test::app();
    int argc = 1;
    char name[] = "morvelle-test";
    char* argv[] = {name, nullptr};
    menu_form form;
    std::vector<std::string> opened;
    form.OnOpenFile = [&](const std::string& path) {
        opened.push_back(path);
        // Ends the message loop from inside the handler. Without it Run would not return.
        QCoreApplication::quit();
    };
    {
        application_binding binding(argc, argv);
        EXPECT_EQ(Application->Toolkit, "Qt " + std::string(qVersion()));
        // Constructing the binding has installed the Qt dialogs, with no separate call to
        // install_dialogs.
        EXPECT_TRUE(dialogs().open_file);
        Application->MainForm = nullptr;
        Application->CreateForm(form);
        // Set directly, because argv holds just the program name.
        Application->Arguments = {"lab.csv"};
        Application->Run();  // opens the file from within the message loop, which then ends
        EXPECT_EQ(opened, std::vector<std::string>{"lab.csv"});
        binding.close_forms();
        // Menu items and the status bar must let go of their widgets too, since the form outlives
        // the windows.
        EXPECT_FALSE(form.open.on_update);
        EXPECT_FALSE(form.StatusBar.on_update);
    }
    // Destroying the binding takes the dialogs and the toolkit's name back out of the global
    // state.
    EXPECT_FALSE(dialogs().open_file);
    EXPECT_TRUE(Application->Toolkit.empty());
    // Application outlives the local form, and an argument left behind would make a later Run open
    // lab.csv again.
    Application->MainForm = nullptr;
    Application->Arguments.clear();
}

}  // namespace
