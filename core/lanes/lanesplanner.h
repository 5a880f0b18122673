#pragma once

#include "core/lanes/lanesroute.h"

#include <cstdint>

class Model;

// What a lanes plan covers and what it costs, in pixels and steps.
struct LanesSummary {
    std::uint64_t lawnPixels = 0;      // not black
    std::uint64_t reachablePixels = 0; // lawn the mower can reach from its start
    std::uint64_t skippedPixels = 0;   // lawn it cannot reach, left out of the plan
    int spacing = 0;                   // pixels between neighbouring lanes
    std::uint64_t regions = 0;         // parts of the lawn mowed lane after lane
    std::uint64_t lanes = 0;           // lane pieces driven
    std::uint64_t laneSteps = 0;       // steps along lanes
    std::uint64_t travelSteps = 0;     // steps to, between and off lanes
    std::uint64_t finalSteps = 0;      // steps of the final pass
    std::uint64_t edgeSteps = 0;       // steps of the edge pass, before everything else
};

// What a plan drives besides the way to its start.
struct LanesParts {
    bool edgePass = false; // first round the outlines (see driveEdgePass)
    bool lanes = true;     // the lanes and the final pass
    // The lanes only over the lawn left uncut (as after an edge pass): a
    // session at a new angle goes on with what earlier sessions left.
    bool whatIsLeft = false;
    bool wholeLawn = false; // plans over all the lawn, as if nothing were cut yet
};

struct LanesPlan {
    LanesRoute route;
    LanesSummary summary;
};

// Pixels between neighbouring lanes: the cutter's width less 10 %, rounded
// down, at least 1 (a cut 5 px wide gives lanes 4 px apart); with the
// classic two stamps, which leave a swath 4 px wide, 3.
int laneSpacing(const Model& model);

// Plans the lanes mower's route from where the mower stands on the model's
// lawn (black is an obstacle, off the picture is blocked), with an edge pass
// first when `parts` asks for it; then the lanes are planned over the lawn
// it left uncut.
//
// The mower drives in unit moves along the picture's axes between pixel
// centres, so lawn that touches only diagonally is not connected. Only the
// lawn it can reach from the pixel it stands on is planned (a mower on black
// may drive off it, and back over it to the lawn on its other sides).
// Lanes `spacing` pixels apart at `laneAngleRadians` cross that lawn;
// where a lane meets an obstacle it ends and the next piece begins beyond
// it, unless the lane runs along the rows or the columns and the obstacle
// is a post (it does not go on across the lane) that a step aside passes:
// the lane then goes round it. Pieces of neighbouring lanes that overlap
// and are joined across the gap between them form a region as long as each
// has no other such neighbour (a boustrophedon decomposition): the mower
// drives a region's lanes back and forth, and goes to the nearest region
// not yet mowed. A final pass then takes what the lanes left: the plan
// runs the model's own cut (its cutter, or the classic stamps) on a
// scratch copy of the lawn along the route; lawn left uncut next to an
// obstacle, within two pixels of the route, is taken by a detour from the
// route where it passes; then, while some reachable lawn is still uncut,
// the route goes on to the nearest such pixel. Every reachable lawn pixel
// is then cut. Between lanes, regions and the pixels of the final pass the
// mower drives straight runs (see RouteDriver). No random numbers: the
// same lawn and start give the same route.
//
// "Nearest" is by a search cell by cell up to 16 moves away; beyond, the
// targets nearest in a straight line are weighed by paths an A* search
// finds, which may be a few steps longer than the shortest.
LanesPlan planLanes(const Model& model, long double laneAngleRadians, LanesParts parts = {});
