#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "estimation/Main.h"
#include "platform/file_error.h"
#include "window/Unit1.h"
#include "window/window_fixture.h"

using namespace window_test;

namespace {

class EstimationCommands : public testing::Test, public window_fixture {
  protected:
    // Generates the data set, then keeps only its first n measurements, q of them outliers.
    void small_data_set(int n, int q) {
        form->Button2.Click();
        form->T.resize(n);
        form->Y.resize(n);
        form->m = n;
        form->q = q;
    }
    std::string file(const char* name) const { return read_file(dir.path() / name); }
    bool exists(const char* name) const { return std::filesystem::exists(dir.path() / name); }
};

const std::string header =
    "D\xE9"
    "but\n\n";

}  // namespace

// Right after start "Estimation model A" generates first, then paves model a at the initial
// sliders and saves both plots.
TEST_F(EstimationCommands, RightAfterStartGeneratesFirst) {
    form->Button_Estim_a.Click();
    EXPECT_EQ(form->data_generated, 1);
    EXPECT_NE(form->Memo1.Text(), "Memo1");
    EXPECT_TRUE(exists("data.txt"));
    EXPECT_TRUE(exists("R_data_0.bmp"));
    EXPECT_EQ(form->model, 1.0);
    EXPECT_EQ(form->prior_domain.p1_lo, -10);
    EXPECT_EQ(form->prior_domain.p2_hi, 10);
    const std::string info = file("info.txt");
    EXPECT_EQ(info.substr(0, header.size()), header);
    // The initial sliders' first data set: 67 boxes handled, 33 of them cut.
    EXPECT_EQ(info.substr(info.size() - 15), "N_bissect = 33\n");
    EXPECT_EQ(bitmap_size(file("Rsivia.bmp")), std::make_pair(320, 240));
    EXPECT_EQ(bitmap_size(file("R_data_a.bmp")), std::make_pair(361, 281));
    EXPECT_FALSE(exists("R_data_b.bmp"));
    EXPECT_GT(count_pixels(form->Image1, platform::clSilver), 0);
}

// Model B after model A: the same data set (no new generation), "Rsivia.bmp" replaced,
// "R_data_a.bmp" kept, and the data bitmap shows model b's curves only.
TEST_F(EstimationCommands, ModelBAfterModelAKeepsTheDataAndModelAsBitmap) {
    small_data_set(50, 40);
    const std::string data = file("data.txt");
    form->Button_Estim_a.Click();
    const std::string rsivia_a = file("Rsivia.bmp");
    const std::string data_a = file("R_data_a.bmp");
    form->Button_Estim_b.Click();
    EXPECT_EQ(form->model, 2.0);
    EXPECT_EQ(file("data.txt"), data);
    EXPECT_EQ(file("R_data_a.bmp"), data_a);
    EXPECT_NE(file("Rsivia.bmp"), rsivia_a);
    EXPECT_NE(file("R_data_b.bmp"), data_a);

    // The same estimation in a window that never ran model A draws the same data plot.
    TForm1 other;
    other.estimation.dir = dir.path() / "other";
    std::filesystem::create_directory(other.estimation.dir);
    other.T = form->T;
    other.Y = form->Y;
    other.m = form->m;
    other.q = form->q;
    other.dt = form->dt;
    other.t_min = form->t_min;
    other.t_max = form->t_max;
    other.y_min = form->y_min;
    other.y_max = form->y_max;
    other.data_generated = 1;
    other.Button_Estim_b.Click();
    EXPECT_TRUE(other.Image2.raster() == form->Image2.raster());
    EXPECT_TRUE(other.Image1.raster() == form->Image1.raster());
    EXPECT_GT(count_pixels(form->Image2, platform::clBlack), 0);
}

// With "Monte-Carlo" selected the parameter plot is still saved as "Rsivia.bmp", and the
// report holds its first two lines only.
TEST_F(EstimationCommands, MonteCarloStillSavesRsivia) {
    small_data_set(20, 15);
    form->RadioGroup1.SetItemIndex(1);
    form->Button_Estim_b.Click();
    EXPECT_EQ(file("info.txt"), header);
    EXPECT_EQ(bitmap_size(file("Rsivia.bmp")), std::make_pair(320, 240));
    EXPECT_EQ(bitmap_size(file("R_data_b.bmp")), std::make_pair(361, 281));
}

// "info.txt" that cannot be written is reported once both bitmaps are saved.
TEST_F(EstimationCommands, UnwritableReportIsShownAfterTheBitmaps) {
    small_data_set(40, 30);
    std::filesystem::create_directory(dir.path() / "info.txt");  // a folder takes the name
    try {
        form->Button_Estim_a.Click();
        FAIL() << "no error";
    } catch (const platform::file_error& e) {
        EXPECT_EQ(e.file(), (dir.path() / "info.txt").string());
    }
    EXPECT_EQ(bitmap_size(file("Rsivia.bmp")), std::make_pair(320, 240));
    EXPECT_EQ(bitmap_size(file("R_data_a.bmp")), std::make_pair(361, 281));
}

// A missing output folder right after start: the generation's failures do not stop the
// estimation; every file is named at the end and the drawing is done all the same.
TEST_F(EstimationCommands, MissingFolderReportsEveryFile) {
    form->estimation.dir = dir.path() / "missing";
    try {
        form->Button_Estim_a.Click();
        FAIL() << "no error";
    } catch (const platform::file_error& e) {
        const std::string text = e.what();
        for (const char* name : {"data.txt", "R_data_0.bmp", "info.txt", "Rsivia.bmp"})
            EXPECT_NE(text.find(name), std::string::npos) << name << " in " << text;
    }
    EXPECT_GT(count_pixels(form->Image1, platform::clSilver), 0);
}

// The no-argument forms work on Form1.
TEST_F(EstimationCommands, NoArgumentFormsUseForm1) {
    small_data_set(40, 30);
    form->model = 1.0;
    box x(2);
    x[1] = interval(0, 4);
    x[2] = interval(0, 4);
    box expected = x;
    contract_model(*form, expected);
    contract_model(x);
    EXPECT_EQ(x[1].inf, expected[1].inf);
    EXPECT_EQ(x[2].sup, expected[2].sup);
}

// A stopped run (the window closed during it) replaces none of the estimation's files: the
// earlier complete report and plots stay together, and no temporary is left.
TEST_F(EstimationCommands, StoppedRunReplacesNoneOfItsFiles) {
    form->estimation.threads = 1;  // so that the sampler looks at the flag between batches
    for (const int method : {0, 1}) {
        SCOPED_TRACE(method == 0 ? "sivia" : "monte-carlo");
        form->RadioGroup1.SetItemIndex(method);
        form->Button_Estim_a.Click();
        ASSERT_FALSE(form->last_estimation.stopped);
        const std::vector<std::string> names = {"info.txt", "Rsivia.bmp", "R_data_a.bmp"};
        std::vector<std::string> earlier;
        for (const std::string& n : names) earlier.push_back(file(n.c_str()));

        int refreshes = 0;
        form->Image1.on_refresh = [&] {
            if (++refreshes == 5) form->stop_requested = true;
        };
        form->Button_Estim_a.Click();
        form->Image1.on_refresh = nullptr;
        form->stop_requested = false;
        EXPECT_TRUE(form->last_estimation.stopped);
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_TRUE(file(names[i].c_str()) == earlier[i]) << names[i] << " replaced";
        for (const std::string& n : files_in(dir.path())) EXPECT_NE(n[0], '.') << n;
    }
}

// Every file of the window follows a symbolic link in its place and keeps the link: here all
// six names point into another folder, at first to nothing.
TEST_F(EstimationCommands, EveryFileFollowsASymbolicLinkInItsPlace) {
    const std::vector<std::string> names = {"data.txt",   "R_data_0.bmp", "info.txt",
                                            "Rsivia.bmp", "R_data_a.bmp", "R_data_b.bmp"};
    std::filesystem::create_directory(dir.path() / "real");
    for (const std::string& n : names)
        std::filesystem::create_symlink(std::filesystem::path("real") / n, dir.path() / n);
    form->Button_Estim_a.Click();
    form->Button_Estim_b.Click();

    window_fixture reference;  // the same clicks on a fresh window and folder
    reference.form->Button_Estim_a.Click();
    reference.form->Button_Estim_b.Click();
    for (const std::string& n : names) {
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / n)) << n;
        EXPECT_TRUE(read_file(dir.path() / "real" / n) == read_file(reference.dir.path() / n)) << n;
    }
    EXPECT_EQ(files_in(dir.path() / "real").size(), names.size());
}
