// The zoom of the parameter plot: a rectangle dragged on it, "View > Zoom to result" and
// "View > Reset zoom". The domains come from the zoom library; the window sets them and runs
// the last estimation again.
#include "platform/dialogs.h"
#include "window/Unit1.h"
#include "window/zoom.h"

namespace {

// What the parameter plot shows: the box and epsilon of the last estimation, or before the
// first one the domain that it will search.
search_domain shown_domain(const TForm1& form) {
    if (form.parameter_frame.image == nullptr) return form.domain;
    search_domain d = form.prior_domain;
    d.epsilon = form.estimation.epsilon;
    return d;
}

// The status bar's line without an estimation: the data set, when there is one.
std::string data_line(const TForm1& form) {
    return form.T.empty() ? std::string() : data_set_status(form);
}

// d becomes the search domain; the last estimation runs on it, or without one the status bar
// says that the next estimation will.
void zoom_to(TForm1& form, const search_domain& d) {
    form.domain = d;
    form.refresh_ranges();
    form.refresh_status();
    if (form.run_last_estimation()) return;
    const std::string data = data_line(form);
    const std::string note = d == form.search_base ? "" : "zoom set for the next estimation";
    form.show_status(data.empty() || note.empty() ? data + note : data + " \u00b7 " + note);
}

}  // namespace

void TForm1::Image1SelectRect(int x1, int y1, int x2, int y2) {
    // The ranges of the two parameters the plot shows.
    const auto d = zoom_to_pixels(shown_domain(*this), Image1.ClientWidth(), Image1.ClientHeight(),
                                  x1, y1, x2, y2, shown_axes);
    if (d) zoom_to(*this, *d);  // none: a click
}

void TForm1::ZoomToResultItemClick(platform::TObject*) {
    const char* const title = "Zoom to result";
    if (!has_result) {
        platform::show_message(platform::message_kind::information, title,
                               "There is no result yet: run an estimation first.");
        return;
    }
    if (last_record.summary.empty) {
        platform::show_message(platform::message_kind::information, title,
                               "The last result is empty: there is nothing to zoom to.");
        return;
    }
    const results::settings& s = last_record.result.settings;
    // The hull of the parameters the plot shows.
    const results::parameter_box& b = last_record.summary.bounds;
    const results::rect hull =
        shown_axes == results::parameter_axes{}
            ? last_record.summary.hull
            : results::rect{b.lo[shown_axes.across - 1], b.hi[shown_axes.across - 1],
                            b.lo[shown_axes.up - 1], b.hi[shown_axes.up - 1]};
    const auto d = zoom_to_hull(s.domain, hull, shown_axes);
    if (!d) {
        platform::show_message(platform::message_kind::information, title,
                               "The hull of the last result cannot be searched.");
        return;
    }
    zoom_to(*this, *d);
}

void TForm1::ResetZoomItemClick(platform::TObject*) {
    // Back to the search domain: the default, or the Custom model dialog's ranges.
    const search_domain initial = search_base;
    if (domain == initial && shown_domain(*this) == initial) return;  // nothing is zoomed
    zoom_to(*this, initial);
}
