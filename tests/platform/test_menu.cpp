/*
 * Exercises the menu, status bar, application, dialog and settings models by building them
 * directly and watching what they report. Lambdas assigned to on_update, OnClick or OnOpenFile
 * take the place of a real binding and count or record the calls that arrive. The dialog tests go
 * through the free ask_ and show_ functions, first with empty hooks and then with a script that
 * supplies the answers. Hooks and in-memory settings are shared by the whole process, so the tests
 * that change them directly save and restore them or clear them.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/dialog_script.h"
#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/menu.h"
#include "platform/settings.h"

using namespace platform;

namespace {

// A single mark vanishes and a doubled one stands for one literal ampersand, read from left to
// right. In "&&&Both" the first two give "&" and the third is the mnemonic mark before B, so
// "&Both" remains.
TEST(MenuItem, PlainCaptionDropsTheMnemonicMarks) {
    const std::pair<std::string, std::string> cases[] = {
        {"&Open measurements...", "Open measurements..."},
        {"Save &as", "Save as"},
        {"Fish && chips", "Fish & chips"},
        {"&&&Both", "&Both"},
        {"Trailing&", "Trailing"},
        {"", ""},
    };
    for (const auto& [caption, plain] : cases) {
        TMenuItem item;
        item.Caption = caption;
        EXPECT_EQ(item.PlainCaption(), plain) << caption;
    }
}

TEST(MenuItem, ClickAsTheUserDoes) {
    TMenu menu;
    int clicks = 0;
    std::vector<bool> checked_at_click;
    TMenuItem& plain = menu.Add("&Plain", "", [&](TObject*) { ++clicks; });
    // The handler records the state it sees while it runs, which is what shows whether the toggle
    // comes before or after the call.
    TMenuItem& check = menu.Add("&Check", "", [&](TObject* sender) {
        checked_at_click.push_back(static_cast<TMenuItem*>(sender)->Checked());
    });
    check.Checkable = true;
    TMenuItem& separator = menu.AddSeparator();
    // The separator gets a working handler, so the unchanged count below shows that Click itself
    // ignores separators.
    separator.OnClick = [&](TObject*) { ++clicks; };

    plain.Click();
    EXPECT_EQ(clicks, 1);
    plain.SetEnabled(false);
    plain.Click();  // disabled: nothing
    separator.Click();
    EXPECT_EQ(clicks, 1);

    check.Click();
    check.Click();
    EXPECT_EQ(checked_at_click, (std::vector<bool>{true, false}));  // toggled before OnClick
    EXPECT_TRUE(separator.IsSeparator());
}

TEST(MenuItem, StateChangesReachTheBindingOnlyWhenTheyChangeSomething) {
    TMenuItem item;
    item.Caption = "A";
    int updates = 0;
    item.on_update = [&] { ++updates; };
    // These three calls set what the item already holds: it starts enabled and unchecked, and the
    // caption was assigned directly before the callback was attached. A setter compares first and
    // stays silent.
    item.SetEnabled(true);
    item.SetChecked(false);
    item.SetCaption("A");
    EXPECT_EQ(updates, 0);
    item.SetEnabled(false);
    item.SetChecked(true);
    item.SetCaption("B");
    EXPECT_EQ(updates, 3);
    EXPECT_FALSE(item.Enabled());
    EXPECT_TRUE(item.Checked());
    EXPECT_EQ(item.Caption, "B");
}

// A recent-files list kept between two separators, rebuilt at run time.
TEST(Menu, ItemsAddedAndRemovedAtRunTime) {
    TMenu file;
    int structure_changes = 0;
    file.on_update = [&] { ++structure_changes; };
    file.Add("&Open...", "Ctrl+O");
    TMenuItem& first_separator = file.AddSeparator();
    TMenuItem& quit = file.Add("&Quit", "Ctrl+Q");
    // One update for each addition, the separator included.
    EXPECT_EQ(structure_changes, 3);

    auto show_recent = [&](const std::vector<std::string>& names) {
        // The range is half-open, from just after the first separator up to but not including
        // Quit. On the first call both ends are 2 and nothing goes; after two names it is 2 to 5,
        // which takes both names and their closing separator. Both items must still be in the
        // menu, since IndexOf gives -1 for an absent one and the casts would turn that into a
        // wrong position.
        const auto from = static_cast<std::size_t>(file.IndexOf(first_separator)) + 1;
        const auto to = static_cast<std::size_t>(file.IndexOf(quit));
        file.RemoveRange(from, to);
        std::size_t at = from;
        for (const std::string& n : names) {
            // The number shown counts from the start of the list: with from at 2, the name
            // inserted at 3 becomes "&2 data.txt".
            file.Insert(at, "&" + std::to_string(at - from + 1) + " " + n);
            ++at;
        }
        // Here at is one past the last name, so the separator closes the list; an empty list gets
        // none, or two separators would stand together.
        if (!names.empty()) file.Insert(at, "-");
    };
    auto captions = [&] {
        std::vector<std::string> c;
        for (const auto& item : file.Items()) c.push_back(item->Caption);
        return c;
    };
    show_recent({"lab.csv", "data.txt"});
    EXPECT_EQ(captions(), (std::vector<std::string>{"&Open...", "-", "&1 lab.csv", "&2 data.txt",
                                                    "-", "&Quit"}));
    show_recent({"other.csv"});
    EXPECT_EQ(captions(),
              (std::vector<std::string>{"&Open...", "-", "&1 other.csv", "-", "&Quit"}));
    show_recent({});
    // The trailing separator of the list was part of the range removed.
    EXPECT_EQ(captions(), (std::vector<std::string>{"&Open...", "-", "&Quit"}));
    EXPECT_EQ(&quit, file.Items().back().get());  // untouched items keep their address

    // From here on show_recent can no longer be called, because it measures from this separator.
    file.Remove(first_separator);
    EXPECT_EQ(file.Items().size(), 2u);
    TMenuItem stranger;
    file.Remove(stranger);  // not in the menu: nothing
    // A range wholly past the end and a reversed one both remove nothing.
    file.RemoveRange(5, 9);
    file.RemoveRange(1, 0);
    EXPECT_EQ(file.Items().size(), 2u);
    EXPECT_EQ(file.IndexOf(stranger), -1);
    // A position past the end appends.
    file.Insert(99, "&Last");
    EXPECT_EQ(file.Items().back()->Caption, "&Last");
}

TEST(MainMenu, FindsMenusItemsAndShortcuts) {
    TMainMenu bar;
    EXPECT_TRUE(bar.Empty());
    TMenu& file = bar.Add("&File", "FileMenu");
    TMenu& view = bar.Add("&View", "ViewMenu");
    EXPECT_TRUE(bar.Empty());  // menus without items show nothing
    TMenuItem& open = file.Add("&Open...", "Ctrl+O");
    open.Name = "OpenItem";
    TMenuItem& zoom = view.Add("&Zoom to result", "Ctrl+R");
    EXPECT_FALSE(bar.Empty());

    EXPECT_EQ(bar.Find("ViewMenu"), &view);
    EXPECT_EQ(bar.Find("Nothing"), nullptr);
    EXPECT_EQ(file.Find("OpenItem"), &open);
    EXPECT_EQ(bar.FindShortCut("Ctrl+O"), &open);
    EXPECT_EQ(bar.FindShortCut("Ctrl+R"), &zoom);
    zoom.SetEnabled(false);
    EXPECT_EQ(bar.FindShortCut("Ctrl+R"), nullptr);  // a disabled item takes no key
    EXPECT_EQ(bar.FindShortCut(""), nullptr);
    EXPECT_EQ(bar.Menus().size(), 2u);
}

TEST(StatusBar, TextChangesReachTheBinding) {
    TStatusBar bar;
    int updates = 0;
    bar.on_update = [&] { ++updates; };
    bar.SetSimpleText("500 generated measurements");
    bar.SetSimpleText("500 generated measurements");
    EXPECT_EQ(bar.SimpleText(), "500 generated measurements");
    EXPECT_EQ(updates, 1);
}

TEST(Application, FirstArgumentGoesToTheMainFormsOpenFile) {
    TApplication app;
    TForm form;
    std::vector<std::string> opened;
    EXPECT_FALSE(app.OpenArguments());  // no main form
    app.MainForm = &form;
    app.Arguments = {"lab.csv", "ignored.csv"};
    EXPECT_FALSE(app.OpenArguments());  // the form opens no files
    form.OnOpenFile = [&](const std::string& path) { opened.push_back(path); };
    EXPECT_TRUE(app.OpenArguments());
    app.Arguments.clear();
    EXPECT_FALSE(app.OpenArguments());
    // One entry in all: the second argument was not passed on, and the calls that returned false
    // opened nothing.
    EXPECT_EQ(opened, (std::vector<std::string>{"lab.csv"}));
}

// A check returns an empty string to accept a text and the message to refuse it. The Note field
// has no check and takes anything.
fields_request model_request() {
    fields_request r;
    r.title = "Custom model";
    auto number = [](const std::string& t) {
        std::istringstream in(t);
        double v;
        // Reaching the end of the text is required as well as reading a number; otherwise "10x"
        // would pass as 10. An empty text fails at the read.
        return (in >> v) && in.eof() ? std::string() : "not a number: " + t;
    };
    r.fields = {{"p1 low", "-10", number}, {"p1 high", "10", number}, {"Note", "", {}}};
    r.check_all = [](const std::vector<std::string>& t) {
        // std::stod throws on a text that is not a number, so this relies on the fields having
        // been checked first. The comparison is strict, so equal ends are refused too.
        return std::stod(t[0]) < std::stod(t[1]) ? std::string() : "p1: low end above high end";
    };
    return r;
}

TEST(FieldsRequest, EachFieldThenTheWhole) {
    const fields_request r = model_request();
    struct row {
        std::vector<std::string> texts;
        std::vector<std::string> errors;
    };
    // The expected errors hold one slot per field and a last one for check_all, so three fields
    // give four slots.
    const row rows[] = {
        {{"-10", "10", ""}, {"", "", "", ""}},
        {{"x", "10", "any"}, {"not a number: x", "", "", ""}},
        // check_all only runs once every field is valid on its own
        {{"5", "", ""}, {"", "not a number: ", "", ""}},
        {{"5", "1", ""}, {"", "", "", "p1: low end above high end"}},
        // missing texts count as empty
        {{"1"}, {"", "not a number: ", "", ""}},
    };
    for (const row& c : rows) {
        EXPECT_EQ(r.errors(c.texts), c.errors) << testing::PrintToString(c.texts);
        EXPECT_EQ(r.acceptable(c.texts),
                  std::all_of(c.errors.begin(), c.errors.end(), [](auto& e) { return e.empty(); }));
    }
}

TEST(Dialogs, WithoutHooksQuestionsAreCancelledAndMessagesGoToStandardError) {
    // The hooks are replaced through the reference that dialogs() returns, so the earlier ones are
    // put back at the end for the tests that follow.
    const dialog_hooks saved = dialogs();
    dialogs() = {};
    testing::internal::CaptureStderr();
    show_message(message_kind::error, "Morvelle", "cannot read lab.csv");
    show_about("About Morvelle", "Morvelle 1.0");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Morvelle: cannot read lab.csv\nAbout Morvelle: Morvelle 1.0\n");
    EXPECT_FALSE(ask_confirmation("Quit", "Really?"));
    EXPECT_FALSE(ask_open_file("Open", {{"All files", {"*"}}}));
    EXPECT_FALSE(ask_save_file("Save", {}));
    EXPECT_FALSE(ask_number({"Half-width", "E", 0.1}));
    EXPECT_FALSE(ask_fields(model_request()));
    dialogs() = saved;
}

TEST(DialogScript, AnswersInOrderAndRecordsWhatWasAsked) {
    platform_test::dialog_script script;
    script.choose_file("/data/lab.csv");
    // An empty optional plays the user cancelling the dialog.
    script.choose_file(std::nullopt);
    script.enter_number(0.25);
    // A refused entry is still used up: the first ask_fields below returns nothing, and the second
    // takes the next entry.
    script.enter_fields(std::vector<std::string>{"3", "1", ""});  // refused by check_all
    script.enter_fields(std::vector<std::string>{"1", "3", "fine"});
    script.confirm(true);

    const std::vector<file_filter> filters = {{"Measurements", {"*.txt", "*.csv"}},
                                              {"All files", {"*"}}};
    EXPECT_EQ(ask_open_file("Open measurements", filters, "/data"),
              std::filesystem::path("/data/lab.csv"));
    EXPECT_EQ(ask_save_file("Save measurements as", filters, "data.txt"), std::nullopt);
    EXPECT_EQ(ask_number({"Output error", "Half-width E", 0.1}), 0.25);
    EXPECT_EQ(ask_fields(model_request()), std::nullopt);
    EXPECT_EQ(ask_fields(model_request()), (std::vector<std::string>{"1", "3", "fine"}));
    EXPECT_TRUE(ask_confirmation("Replace", "Replace it?"));
    show_message(message_kind::warning, "Morvelle", "careful");

    // Six answered questions and the message, which needs no answer but is recorded too. The
    // assertion stops the test here, before the indexing below could run past the end.
    ASSERT_EQ(script.calls.size(), 7u);
    EXPECT_EQ(script.calls[0].kind, "open");
    EXPECT_EQ(script.calls[0].filters, filters);
    EXPECT_EQ(script.calls[0].start, "/data");
    EXPECT_EQ(script.calls[1].kind, "save");
    EXPECT_EQ(script.calls[1].start, "data.txt");
    EXPECT_EQ(script.calls[2].proposed, 0.1);
    EXPECT_EQ(script.calls[2].text, "Half-width E");
    // The record holds the texts the request proposed, not those the script entered.
    EXPECT_EQ(script.calls[3].field_texts, (std::vector<std::string>{"-10", "10", ""}));
    EXPECT_EQ(script.calls[3].errors.back(), "p1: low end above high end");
    EXPECT_TRUE(script.calls[4].errors.empty());
    EXPECT_EQ(script.calls[6].message, message_kind::warning);
}

TEST(Settings, InMemoryWithoutABinding) {
    clear_memory_settings();
    EXPECT_EQ(read_setting("recent"), std::nullopt);
    write_setting("recent", "a.csv\nb.csv");
    write_setting("model", "p1*sin(p2*t)");
    EXPECT_EQ(read_setting("recent"), "a.csv\nb.csv");
    // Writing an empty text stores an empty value, which reads back differently from a setting
    // that was never written.
    write_setting("recent", "");
    EXPECT_EQ(read_setting("recent"), "");
    clear_memory_settings();
    EXPECT_EQ(read_setting("model"), std::nullopt);
}

}  // namespace
