#pragma once

// The lawn: its size in metres (from the window's fields) and the size of its
// picture in pixels (from the loaded lawn file).
class TArea {
public:
    long double Width = 0;  // metres
    long double Height = 0; // metres; shown in the window, used nowhere else
    int PixelWidth = 0;     // pixels
    int PixelHeight = 0;    // pixels
};
