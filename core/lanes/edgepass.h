#pragma once

#include "core/lanes/gridsearch.h"

class LawnPicture;
class Model;
class RouteDriver;

// The distance in pixels from an edge at which the edge pass drives the
// mower's centre: half the cutter's width, or half the classic stamps'
// swath (2 px); with a body, 1 px in from the edge of where the body fits.
long double edgeRadius(const Model& model);

// Adds the edge pass to a route: the mower drives once round every outline
// of `region` (the lawn's and each obstacle's in it), `radius` pixels in
// from it, with the edge on its right (where the classic blue stamp cuts),
// each outline in straight runs that keep within half a pixel of it; then
// it takes, nearest first, whatever the cut left within `radius` + 1/2 px
// of an edge: corners a round cutter does not reach into, and strips too
// narrow to drive round. The band along every edge is then cut whole.
//
// An edge is where a pixel of the region meets one outside it (black, off
// the picture, or lawn it cannot reach); distances are between pixel
// centres, so a pixel next to an edge lies 1 px from it. The outlines are
// those of the pixels at least `radius` from every edge.
//
// `driver` builds the route and cuts along it on its scratch lawn, whose
// picture is `scratch`; the region is the cells it may drive on, of `grid`.
void driveEdgePass(RouteDriver& driver, GridSearch& grid, const LawnPicture& scratch,
                   long double radius);
