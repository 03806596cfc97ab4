// Records the canvas calls and repaints of one image, for the plot tests.
#pragma once

#include <vector>

#include "platform/image.h"

// Hooks into an image's canvas and repaint callbacks, so that tests can compare the calls made, in
// order, and count the repaints. The callbacks hold this object's address, so it must stay alive
// and in place while the image is drawn on.
struct canvas_recorder {
    explicit canvas_recorder(platform::TImage& image) : image(image) {
        image.Canvas()->observer = [this](const platform::CanvasCall& c) { calls.push_back(c); };
        image.on_refresh = [this] { ++refreshes; };
    }

    std::vector<platform::CanvasCall> rectangles() const {
        std::vector<platform::CanvasCall> r;
        for (const auto& c : calls)
            if (c.kind == platform::CanvasCall::rectangle) r.push_back(c);
        return r;
    }
    int non_white() const {
        int n = 0;
        for (platform::TColor p : image.raster()) n += p != platform::clWhite;
        return n;
    }

    platform::TImage& image;
    std::vector<platform::CanvasCall> calls;
    int refreshes = 0;
};
