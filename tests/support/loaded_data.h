// A small data set as a measurement file gives it: unsorted, unequally spaced times (two
// intervals, a point, a wide interval), loaded into an experiment at the initial sliders.
#pragma once

#include "experiment/experiment.h"

namespace test_support {

inline measurements::data_set unsorted_measurements() {
    measurements::data_set d;
    d.source = "unsorted.csv";
    d.T = {interval(5, 6), interval(0.5), interval(2, 2.25), interval(10, 13)};
    d.Y.assign(d.T.size(), interval(0));
    return d;
}

inline Experiment loaded(const measurements::data_set& d) {
    Experiment e;
    e.load_data(d);
    e.refresh_settings(70, 20, 20);
    return e;
}

}  // namespace test_support
