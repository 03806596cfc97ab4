// The run record: its summary computed once, or why it cannot be.
#include <gtest/gtest.h>

#include <cmath>

#include "results/record.h"

namespace {

// The first two boxes share the side p1 = 1 and form one piece; the third lies apart, which makes
// two.
TEST(RunRecord, SumsUpTheSetOnceOrSaysWhyNot) {
    results::estimation_result r;
    r.boxes.add(0, 1, 0, 1);
    r.boxes.add(1, 2, 0, 1, results::box_status::inside);
    r.boxes.add(5, 6, 5, 6);
    const results::run_record kept = results::record_of(r, 1.5);
    EXPECT_TRUE(kept.summary_error.empty());
    EXPECT_EQ(kept.summary.pieces.size(), 2u);
    EXPECT_EQ(kept.summary.hull, (results::rect{0, 6, 0, 6}));
    EXPECT_EQ(kept.summary.inside_area, 1.0);
    EXPECT_EQ(kept.seconds, 1.5);
    EXPECT_EQ(kept.result.boxes.size(), 3u);
    EXPECT_FALSE(kept.explained_known);
    EXPECT_EQ(kept.explained_count(), 0u);

    // A NaN bound makes the summary impossible. record_of reports that as text instead of
    // throwing, and leaves the summary empty.
    r.boxes.add(std::nan(""), 1, 0, 1);
    const results::run_record bad = results::record_of(r, 0);
    EXPECT_FALSE(bad.summary_error.empty());
    EXPECT_TRUE(bad.summary.empty);
    EXPECT_TRUE(bad.summary.pieces.empty());

    results::run_record counted = kept;
    // The count is the number of true flags, 3 of 4 here; explained_known is set separately.
    counted.explained = {true, false, true, true};
    counted.explained_known = true;
    EXPECT_EQ(counted.explained_count(), 3u);
}

}  // namespace
