#pragma once

#include <QFont>
#include <QString>

#include <optional>
#include <string>

class LawnPicture;
struct BodyReach;
class Model;
class QImage;
class QPainter;
class QRect;
class QSaveFile;

// Pictures of a lawn, written by the window and the batch runner alike.
// Each is a null image when memory for it runs out.

// The picture's memory seen as an image, without a copy. The picture's
// colours are 0x00BBGGRR words, which on a little-endian machine are the
// bytes R, G, B, 0: RGBX8888, whose fourth byte is ignored, so the zero
// there (or the mowed mark) does not make the lawn transparent.
QImage lawnImage(const LawnPicture& picture);

// The lawn picture as an image of its own, colour for colour.
QImage mowedImage(const LawnPicture& picture);

// The colours of the lawn a mower with a body leaves, as 0xAARRGGBB
// (QRgb, opaque): lawn out of its reach, and the edge band it leaves to
// the trimmer.
unsigned outOfReachColor();
unsigned edgeBandColor();

// The mowed lawn of a mower with a body, with its out-of-reach lawn and
// its edge band (kinds of `reach`, of the same size) in their own colours,
// and below it a legend naming every colour. Needs a QGuiApplication for
// the text.
QImage reachImage(const LawnPicture& picture, const BodyReach& reach);
// The same two kinds alone, to lay over a lawn of the reach's size: opaque
// in their colours, clear (alpha 0) everywhere else. ARGB32.
QImage reachOverlay(const BodyReach& reach);

// What a picture's mow counts count: the stamps that wrote each pixel, or,
// with a round cutter, the times the mower passed over it (a pixel counts
// once each time it comes under the disc).
enum class MowCounts { Stamps, Passes };

// How often each pixel of `picture` was mowed, as its counts say: obstacles
// black, lawn never mowed white, the rest on a logarithmic colour scale
// whose legend stands on the right and names what was counted. Needs a
// QGuiApplication for the text.
QImage heatmapImage(const LawnPicture& picture, const std::string& title,
                    MowCounts counts = MowCounts::Stamps);

// The colour of grass `height` mm above the cut with `tolerance` mm kept,
// as 0xAARRGGBB (QRgb, opaque): light green just cut, deep green at the
// tolerance, through yellow to a warning red-orange at twice the tolerance
// and above.
unsigned grassColor(long double height, long double tolerance);

// The model's lawn by grass height at its clock now (grassColor; obstacles
// black): the model's grass settled first. A null image when the grass does
// not grow or memory runs out.
QImage grassImage(Model& model);

// The face the pictures write their text in, `pixels` high.
QFont pictureFont(int pixels, bool bold = false);

// A plot's axes along the left and bottom of `area`, the x axis's label
// centred below it near the bottom of a picture `height` pixels high and
// the y axis's label turned along the left edge.
void drawPlotAxes(QPainter& p, const QRect& area, int height, const QString& xLabel,
                  const QString& yLabel);

// The format a picture file's name asks for by its extension, in any case:
// "PNG" or "BMP"; null for any other.
const char* pictureFormat(const QString& fileName);

// Writes `image` in `format` to `file` (open for writing) and puts the file
// in place once every byte is written (commitChecked); on failure leaves
// what was there and says why.
std::optional<QString> writePicture(QSaveFile& file, const QImage& image, const char* format);
