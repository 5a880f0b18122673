#include "core/lanes/gridsearch.h"

#include <algorithm>
#include <stdexcept>

GridSearch::GridSearch(int width, int height)
    : width_(width), height_(height), stride_(static_cast<std::size_t>(std::max(width, 0)) + 2)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("GridSearch: negative size");
    const std::size_t cells = stride_ * (static_cast<std::size_t>(height) + 2);
    const auto s = static_cast<std::ptrdiff_t>(stride_);
    offsets_[Right] = 1;
    offsets_[Down] = s;
    offsets_[Left] = -1;
    offsets_[Up] = -s;
    open_ = CellBits(cells);
    seen_ = CellBits(cells);
    how_.assign((cells + 3) / 4, 0);
    // Listing what a search saw costs as much memory as the seen bits
    // themselves when it reaches the cap; beyond it, clearing them all at
    // once is cheaper than cell by cell anyway.
    touchedCap_ = std::max<std::size_t>(cells / 64, 1024);
}

void GridSearch::forgetSeen()
{
    if (touchedOverflow_) {
        seen_.clear();
    } else {
        for (const std::size_t c : touched_)
            seen_.reset(c);
    }
    touched_.clear();
    touchedOverflow_ = false;
}

CellBits GridSearch::reachable(std::size_t from)
{
    // A scanline fill: each open run of a row is filled whole, and one seed
    // per open run next to it above and below is kept for later.
    CellBits reached(stride_ * (static_cast<std::size_t>(height_) + 2));
    std::vector<std::size_t> seeds;
    for (int d = 0; d < 4; ++d)
        if (open_.test(from + offsets_[d]))
            seeds.push_back(from + offsets_[d]);
    if (open_.test(from))
        seeds.assign(1, from);
    const auto fresh = [&](std::size_t c) { return open_.test(c) && !reached.test(c); };
    while (!seeds.empty()) {
        const std::size_t c = seeds.back();
        seeds.pop_back();
        if (reached.test(c))
            continue;
        std::size_t left = c, right = c;
        while (fresh(left - 1))
            --left;
        while (fresh(right + 1))
            ++right;
        for (std::size_t x = left; x <= right; ++x)
            reached.set(x);
        for (const std::ptrdiff_t row : {offsets_[Up], offsets_[Down]}) {
            bool inRun = false;
            for (std::size_t x = left; x <= right; ++x) {
                const bool f = fresh(x + row);
                if (f && !inRun)
                    seeds.push_back(x + row);
                inRun = f;
            }
        }
    }
    return reached;
}

void GridSearch::appendPath(std::size_t to, std::vector<Direction>& moves) const
{
    const std::size_t first = moves.size();
    for (std::size_t c = to; c != start_;) {
        const Direction d = how(c);
        moves.push_back(d);
        c -= offsets_[d];
    }
    std::reverse(moves.begin() + static_cast<std::ptrdiff_t>(first), moves.end());
}
