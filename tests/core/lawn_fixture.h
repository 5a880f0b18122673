#pragma once

#include "core/model.h"

#include <string>
#include <vector>

// A model on a small lawn drawn as text: '#' is an obstacle (black), '.' is
// green lawn. Sizes 0 x 0 when the rows are empty.
inline LawnPicture lawnFromRows(const std::vector<std::string>& rows)
{
    const int height = static_cast<int>(rows.size());
    const int width = height == 0 ? 0 : static_cast<int>(rows[0].size());
    std::vector<TGraphicsColor> pixels;
    for (const std::string& row : rows)
        for (char c : row)
            pixels.push_back(c == '#' ? ObstacleColor : 0x00FF00);
    return LawnPicture(width, height, std::move(pixels));
}

struct LawnModel {
    explicit LawnModel(const std::vector<std::string>& rows, long double width = 20,
                       long double speed = 0.5L)
    {
        model.setPicture(lawnFromRows(rows));
        model.Area.Width = width;
        model.Mower.Speed = speed;
    }
    Model model;
};

// The plain 7 x 5 lawn most tests use.
inline const std::vector<std::string> OpenLawn = {
    ".......",
    ".......",
    ".......",
    ".......",
    ".......",
};
