#pragma once

// A pixel of the lawn picture: its column and row.
struct PicturePixel {
    long long x = 0;
    long long y = 0;

    bool operator==(const PicturePixel&) const = default;
};
