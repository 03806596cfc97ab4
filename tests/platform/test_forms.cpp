/*
 * Exercises the form controls without any window system. Setters on the controls store a value and
 * then call plain function hooks: OnChange and OnClick for program logic, on_update for whatever
 * widget mirrors the control. The application object likewise leaves showing forms, running and
 * reporting errors to its hooks, so lambdas that record their calls are enough to observe it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/forms.h"

using namespace platform;

namespace {

// One move of a bar with range 0 to 100; raised tells whether the clamped position differs from
// the starting one.
struct track_bar_case {
    int start, set, expected;
    bool raised;
};

class TrackBarPosition : public testing::TestWithParam<track_bar_case> {};

// The request is clamped first and compared afterwards. From 20, a request for 150 becomes 100 and
// raises once; from 100 the same request also becomes 100, equals the present position and raises
// nothing.
TEST_P(TrackBarPosition, ClampsToTheRangeAndRaisesOnlyOnChange) {
    const auto c = GetParam();
    TTrackBar bar;
    bar.Min = 0;
    bar.Max = 100;
    bar.SetPosition(c.start);  // no handler yet: nothing raised
    std::vector<int> seen;
    int updates = 0;
    bar.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &bar);
        // Reading the position inside the handler shows that the new value is stored before the
        // event is raised.
        seen.push_back(bar.Position());
    };
    bar.on_update = [&] { ++updates; };
    bar.SetPosition(c.set);
    EXPECT_EQ(bar.Position(), c.expected);
    EXPECT_EQ(seen.size(), c.raised ? 1u : 0u);
    EXPECT_EQ(updates, c.raised ? 1 : 0);
    if (c.raised) {
        EXPECT_EQ(seen.front(), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrackBarPosition,
    testing::Values(track_bar_case{20, 90, 90, true}, track_bar_case{20, 20, 20, false},
                    track_bar_case{20, 150, 100, true}, track_bar_case{100, 150, 100, false},
                    track_bar_case{20, -5, 0, true}, track_bar_case{0, -5, 0, false}));

// Events are raised synchronously. Moving a to 90 makes the sum 110, so the handler sets b to 10,
// and b's event runs to its end before a's handler goes on. The handler of b must not move a in
// turn here, which keeps the nesting one level deep.
TEST(TrackBar, AHandlerMovingAnotherBarRaisesThatBarsEventInside) {
    TTrackBar a, b;
    a.Max = b.Max = 100;
    b.SetPosition(20);
    std::vector<std::string> order;
    a.OnChange = [&](TObject*) {
        order.push_back("a");
        if (a.Position() + b.Position() > 100) b.SetPosition(100 - a.Position());
        order.push_back("a done");
    };
    b.OnChange = [&](TObject*) { order.push_back("b"); };
    a.SetPosition(90);
    EXPECT_EQ(b.Position(), 10);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "a done"}));
}

// Any index outside the items is stored as -1, and on_update follows changes of the stored index
// only. The four updates come from 1, then 2 (stored as -1), then 0, then -3 (again -1); the
// repeated 1 adds none.
TEST(RadioGroup, ItemIndexOutsideTheItemsSelectsNone) {
    TRadioGroup g;
    g.Items = {"SIVIA", "Monte-Carlo"};
    EXPECT_EQ(g.ItemIndex(), -1);
    int updates = 0;
    g.on_update = [&] { ++updates; };
    g.SetItemIndex(1);
    EXPECT_EQ(g.ItemIndex(), 1);
    g.SetItemIndex(1);
    EXPECT_EQ(updates, 1);
    g.SetItemIndex(2);
    EXPECT_EQ(g.ItemIndex(), -1);
    g.SetItemIndex(0);
    g.SetItemIndex(-3);
    EXPECT_EQ(g.ItemIndex(), -1);
    EXPECT_EQ(updates, 4);
}

TEST(Memo, ProgramTextReachesTheWidgetUserTextDoesNotComeBack) {
    TMemo memo;
    int updates = 0;
    memo.on_update = [&] { ++updates; };
    memo.SetText("a \r\n b");
    EXPECT_EQ(memo.Text(), "a \r\n b");
    EXPECT_EQ(updates, 1);
    // Text coming from the widget is stored without on_update, so it is not written back into the
    // widget the user is typing in. Line ends are kept as they come.
    memo.user_edited("typed\r\n");
    EXPECT_EQ(memo.Text(), "typed\r\n");
    EXPECT_EQ(updates, 1);
}

TEST(Button, ClickRaisesOnClickWithTheButtonAsSender) {
    TButton button;
    button.Click();  // no handler: nothing happens
    TObject* sender = nullptr;
    button.OnClick = [&](TObject* s) { sender = s; };
    button.Click();
    EXPECT_EQ(sender, &button);
}

// The sign of the height does not matter, and the expected sizes are three quarters of it rounded
// to nearest: 11 gives 8.25 and so 8, 13 gives 9.75 and so 10.
TEST(Font, PointSizeFromTheHeight) {
    const std::pair<int, int> cases[] = {{-16, 12}, {-11, 8}, {-13, 10}, {16, 12}, {0, 0}};
    for (auto [height, points] : cases) {
        TFont f;
        f.Height = height;
        EXPECT_EQ(f.PointSize(), points) << height;
    }
}

TEST(Form, ControlsKeepTheirInsertionOrder) {
    TForm form;
    TButton b;
    TImage image(4, 3);
    TLabel label;
    form.InsertControl(b);
    form.InsertControl(image);
    form.InsertControl(label);
    ASSERT_EQ(form.Controls.size(), 3u);
    // Each entry holds a pointer of the control's own type, and std::get throws if the type is
    // another. The addresses match the local objects, so the form refers to the caller's controls,
    // which must outlive its use of them.
    EXPECT_EQ(std::get<TButton*>(form.Controls[0]), &b);
    EXPECT_EQ(std::get<TImage*>(form.Controls[1]), &image);
    EXPECT_EQ(std::get<TLabel*>(form.Controls[2]), &label);
}

TEST(Application, FirstFormIsTheMainFormAndHooksDoTheWork) {
    TApplication app;
    TForm first, second;
    std::vector<TForm*> shown;
    std::string error;
    bool ran = false;
    app.Run();  // no binding: returns at once
    app.on_create_form = [&](TForm& f) { shown.push_back(&f); };
    app.on_run = [&] { ran = true; };
    app.on_show_error = [&](const std::string& m) { error = m; };
    app.CreateForm(first);
    app.CreateForm(second);
    app.Run();
    app.ShowException(std::runtime_error("cannot write \"data.txt\": No such file"));
    // The second CreateForm leaves MainForm alone, though the hook is called for both forms.
    EXPECT_EQ(app.MainForm, &first);
    EXPECT_EQ(shown, (std::vector<TForm*>{&first, &second}));
    EXPECT_TRUE(ran);
    EXPECT_EQ(error, "cannot write \"data.txt\": No such file");
}

}  // namespace
