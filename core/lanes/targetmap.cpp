/*
 * Keeps a set of grid cells as bits together with a count for each block, and searches it by
 * nearness or by rectangle. Both must change together, so single cells go in and out through set
 * and reset, and collect relies on a zero count to skip a block. A nearest-first search calls
 * collectRing for growing rings, which fills the shared heap found_; one search must therefore end
 * before another begins on the same map.
 */
#include "core/lanes/targetmap.h"

#include <algorithm>
#include <functional>

// Block counts round up: 100 columns make 7 blocks, the last only 4 columns wide.
TargetMap::TargetMap(const GridSearch& grid)
    : stride_(grid.stride()), rows_(grid.rows()), blocksAcross_((stride_ + Block - 1) / Block),
      blocksDown_((rows_ + Block - 1) / Block), bits_(grid.cells()),
      counts_(blocksAcross_ * blocksDown_, 0)
{
}

void TargetMap::set(std::size_t cell)
{
    if (bits_.test(cell))
        return;
    bits_.set(cell);
    ++counts_[blockOf(cell)];
}

void TargetMap::reset(std::size_t cell)
{
    // Without this test, taking out an absent cell would wrap the unsigned count below zero.
    if (!bits_.test(cell))
        return;
    bits_.reset(cell);
    --counts_[blockOf(cell)];
}

void TargetMap::clear()
{
    bits_.clear();
    counts_.assign(counts_.size(), 0);
}

void TargetMap::collect(std::size_t bx, std::size_t by, std::size_t x, std::size_t y)
{
    if (bx >= blocksAcross_ || by >= blocksDown_ || counts_[by * blocksAcross_ + bx] == 0)
        return;
    const std::size_t left = bx * Block, right = std::min(left + Block, stride_) - 1;
    const std::size_t top = by * Block, bottom = std::min(top + Block, rows_) - 1;
    for (std::size_t row = top; row <= bottom; ++row)
        forEachWord(row, left, right, [&](std::size_t w, std::uint64_t bits) {
            // Each pass drops the lowest set bit: word 2 with bits 0b1000 gives cell 2 * 64 + 3 =
            // 131.
            for (; bits != 0; bits &= bits - 1) {
                const std::size_t cell = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
                const std::size_t cx = cell % stride_;
                const std::size_t distance =
                    (cx > x ? cx - x : x - cx) + (row > y ? row - y : y - row);
                found_.push_back({distance, cell});
                std::push_heap(found_.begin(), found_.end(), std::greater<Found>());
            }
            return true;
        });
}

void TargetMap::collectRing(std::size_t ring, std::size_t bx, std::size_t by, std::size_t x,
                            std::size_t y)
{
    if (ring == 0) {
        collect(bx, by, x, y);
        return;
    }
    // The side columns take the corners and the loop below leaves them out, so no block is
    // collected twice. Ring 1 round (5, 5) takes columns 4 and 6 over rows 4 to 6, then (5, 4) and
    // (5, 6). The comparisons with ring keep the unsigned subtractions from wrapping.
    const std::size_t top = by >= ring ? by - ring : 0, bottom = by + ring;
    for (std::size_t b = top; b <= bottom && b < blocksDown_; ++b) {
        if (bx >= ring)
            collect(bx - ring, b, x, y);
        collect(bx + ring, b, x, y);
    }
    for (std::size_t c = bx >= ring ? bx - ring + 1 : 0; c < bx + ring; ++c) {
        if (by >= ring)
            collect(c, by - ring, x, y);
        collect(c, by + ring, x, y);
    }
}

void TargetMap::window(long long x0, long long y0, long long x1, long long y1, long long radius,
                       std::size_t& left, std::size_t& right, std::size_t& top,
                       std::size_t& bottom) const
{
    const auto clamp = [](long long v, std::size_t size) {
        return static_cast<std::size_t>(
            std::clamp<long long>(v, 0, static_cast<long long>(size) - 1));
    };
    // Pixel 0 lies in column 1, after the border, so radius 1 round it spans columns 0 to 2.
    left = clamp(std::min(x0, x1) + 1 - radius, stride_);
    right = clamp(std::max(x0, x1) + 1 + radius, stride_);
    top = clamp(std::min(y0, y1) + 1 - radius, rows_);
    bottom = clamp(std::max(y0, y1) + 1 + radius, rows_);
}

bool TargetMap::anyWithin(long long x0, long long y0, long long x1, long long y1,
                          long long radius) const
{
    std::size_t left = 0, right = 0, top = 0, bottom = 0;
    window(x0, y0, x1, y1, radius, left, right, top, bottom);
    for (std::size_t row = top; row <= bottom; ++row)
        if (!forEachWord(row, left, right, [](std::size_t, std::uint64_t bits) { return bits == 0; }))
            return true;
    return false;
}

void TargetMap::resetWithin(long long x, long long y, long long radius)
{
    std::size_t left = 0, right = 0, top = 0, bottom = 0;
    window(x, y, x, y, radius, left, right, top, bottom);
    for (std::size_t row = top; row <= bottom; ++row)
        for (std::size_t c = left; c <= right; ++c)
            reset(row * stride_ + c);
}
