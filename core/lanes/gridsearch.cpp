#include "core/lanes/gridsearch.h"

#include <algorithm>
#include <stdexcept>

GridSearch::GridSearch(int width, int height)
    : stride_(static_cast<std::size_t>(std::max(width, 0)) + 2)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("GridSearch: negative size");
    cells_ = stride_ * (static_cast<std::size_t>(height) + 2);
    const auto s = static_cast<std::ptrdiff_t>(stride_);
    offsets_[Right] = 1;
    offsets_[Down] = s;
    offsets_[Left] = -1;
    offsets_[Up] = -s;
    open_ = CellBits(cells_);
    unseen_ = CellBits(cells_);
    how_.assign((cells_ + 31) / 32, 0);
}

void GridSearch::forgetSeen()
{
    std::uint64_t* const unseen = unseen_.words();
    const std::uint64_t* const open = open_.words();
    const std::size_t words = (cells_ + 63) / 64;
    if (forgetAll_ || start_ == NotFound) {
        std::copy(open, open + words, unseen);
        forgetAll_ = false;
        return;
    }
    // Every cell the search saw lies within `reach_` moves of its start.
    const std::size_t rows = cells_ / stride_;
    const std::size_t x = start_ % stride_, y = start_ / stride_;
    const std::size_t left = x > reach_ ? x - reach_ : 0;
    const std::size_t right = std::min(x + reach_, stride_ - 1);
    const std::size_t top = y > reach_ ? y - reach_ : 0;
    const std::size_t bottom = std::min(y + reach_, rows - 1);
    if ((bottom - top + 1) * ((right - left) / 64 + 2) >= words) {
        std::copy(open, open + words, unseen);
        return;
    }
    for (std::size_t row = top; row <= bottom; ++row) {
        const std::size_t first = (row * stride_ + left) / 64;
        const std::size_t last = (row * stride_ + right) / 64;
        std::copy(open + first, open + last + 1, unseen + first);
    }
}

void GridSearch::keepReachable(std::size_t from)
{
    // A scanline fill: each open run of a row is filled whole, and one seed
    // per open run next to it above and below is kept for later.
    CellBits reached(cells_);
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
    open_ = std::move(reached);
    forgetAll_ = true;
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
