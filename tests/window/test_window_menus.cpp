/*
 * Checks the window's menus and what its About command leaves behind, then the text that
 * about_text builds; the fixture supplies the window as form and its folder as dir, and a
 * dialog_script records the dialogs that clicks open.
 */
#include <gtest/gtest.h>

#include "platform/dialog_script.h"
#include "platform/forms.h"
#include "window/Unit1.h"
#include "window/window_fixture.h"

using namespace window_test;

namespace {

class WindowMenus : public testing::Test, public window_fixture {};

TEST_F(WindowMenus, EveryMenuHoldsItemsAndNothingIsWrittenByAbout) {
    std::vector<std::string> captions;
    for (const auto& menu : form->Menu.Menus()) {
        captions.push_back(menu->Caption);
        EXPECT_FALSE(menu->Items().empty()) << menu->Caption;
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"&File", "&Model", "&View", "&Help"}));
    EXPECT_EQ(form->AboutItem.PlainCaption(), "About Morvelle");
    EXPECT_TRUE(form->StatusBar.Visible);
    EXPECT_EQ(form->StatusBar.SimpleText(), "");
    EXPECT_TRUE(form->OnOpenFile);  // dropped files and `morvelle FILE` open measurements

    platform_test::dialog_script script;
    form->AboutItem.Click();
    // ASSERT rather than EXPECT, because calls[0] below must not be read from an empty vector.
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_EQ(script.calls[0].kind, "about");
    EXPECT_EQ(script.calls[0].title, "About Morvelle");
    EXPECT_TRUE(files_in(dir.path()).empty());
    EXPECT_EQ(form->Memo1.Text(), "Memo1");
}

TEST(AboutText, VersionPurposeAndLibraries) {
    const std::string with_qt = about_text("Qt 6.4.2");
    // rfind from position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(with_qt.rfind("Morvelle " MORVELLE_TEST_VERSION "\n\n", 0), 0u) << with_qt;
    EXPECT_NE(with_qt.find("parameter estimation with interval analysis"), std::string::npos);
    EXPECT_NE(with_qt.find("Built with Qt 6.4.2 and oneTBB 20"), std::string::npos) << with_qt;
    // With no toolkit name the joining "and" goes too, and oneTBB directly follows "Built with".
    EXPECT_NE(about_text("").find("Built with oneTBB 20"), std::string::npos);
}

}  // namespace
