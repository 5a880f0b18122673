#pragma once

#include <QPointF>
#include <QRect>

class QPainter;

// The mower's marker, as the window and the videos draw it: a red-orange
// disc with a dark rim, and a tick from its centre towards the heading. It
// has the same size on screen however the lawn is scaled.
inline constexpr int MarkerDiameter = 8;   // screen pixels
inline constexpr int MarkerTickLength = 7; // screen pixels from the centre

// Where the marker's centre goes for a mower at `mower` (picture pixels, as
// the mower holds them) on a lawn shown `scaleX` x `scaleY` screen pixels
// per picture pixel: the centre of the pixel the position rounds to.
QPointF markerCentre(QPointF mower, double scaleX, double scaleY);

// The screen pixels the marker around `centre` can touch, its pen
// included; empty for a centre that is not finite or beyond a million.
QRect markerBounds(QPointF centre);

// Draws the marker around `centre`, heading `angle` (radians from +X
// towards +Y), with anti-aliasing; leaves the painter's state as it was.
void drawMowerMarker(QPainter& painter, QPointF centre, double angle);

// The charging station, as the window and the videos draw it: a yellow
// house with a dark outline around `centre`, StationSymbolSize screen
// pixels across, with anti-aliasing; leaves the painter's state as it was.
inline constexpr int StationSymbolSize = 11; // screen pixels
void drawChargingStation(QPainter& painter, QPointF centre);
