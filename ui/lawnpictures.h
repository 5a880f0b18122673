#pragma once

#include <QFont>

#include <string>

class LawnPicture;
class QImage;

// Pictures of a lawn, written by the window and the batch runner alike.
// Each is a null image when memory for it runs out.

// The lawn picture as an image, colour for colour.
QImage mowedImage(const LawnPicture& picture);

// How often the stamps wrote each pixel of `picture`: obstacles black, lawn
// never mowed white, the rest on a logarithmic colour scale whose legend
// stands on the right. Needs a QGuiApplication for the text.
QImage heatmapImage(const LawnPicture& picture, const std::string& title);

// The face the pictures write their text in, `pixels` high.
QFont pictureFont(int pixels, bool bold = false);
