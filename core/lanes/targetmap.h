#pragma once

#include "core/lanes/gridsearch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// A set of a grid's cells, a bit each, with a count of them in every block
// of 16 x 16 cells: the cells of the set nearest a given one in a straight
// line (rows plus columns) are found block by block outwards, without
// looking at the empty blocks' cells.
class TargetMap {
public:
    static constexpr std::size_t Block = 16;

    TargetMap() = default;
    explicit TargetMap(const GridSearch& grid);

    bool test(std::size_t cell) const { return bits_.test(cell); }
    void set(std::size_t cell);
    void reset(std::size_t cell);
    void clear();
    // Is a cell of the set at most `radius` rows and `radius` columns away
    // from the cells of picture pixels (x0, y0) to (x1, y1), a rectangle?
    bool anyWithin(long long x0, long long y0, long long x1, long long y1, long long radius) const;
    // Takes those cells out of the set.
    void resetWithin(long long x, long long y, long long radius);

    // Calls consider(cell, distance) for the cells of the set in order of
    // their distance in rows plus columns from `from` (on a tie the lower
    // cell first), until it returns false or none is left.
    template <class Consider> void nearestFirst(std::size_t from, Consider consider);

private:
    using Found = std::pair<std::size_t, std::size_t>; // distance, cell

    std::size_t blockOf(std::size_t cell) const
    {
        return cell / stride_ / Block * blocksAcross_ + cell % stride_ / Block;
    }
    // Adds the cells of the set in block (bx, by) to the heap found_, with
    // their distance from (x, y).
    void collect(std::size_t bx, std::size_t by, std::size_t x, std::size_t y);
    // The blocks `ring` blocks away from block (bx, by), round its square.
    void collectRing(std::size_t ring, std::size_t bx, std::size_t by, std::size_t x,
                     std::size_t y);
    // Calls f(word, bits) for each word of the set's bits that holds cells
    // of row `row` from column `left` to `right`, the bits of other cells
    // masked off, until f returns false; returns false if it did.
    template <class F>
    bool forEachWord(std::size_t row, std::size_t left, std::size_t right, F&& f) const
    {
        const std::uint64_t* words = bits_.words();
        const std::size_t first = row * stride_ + left, last = row * stride_ + right;
        for (std::size_t w = first / 64; w <= last / 64; ++w) {
            std::uint64_t bits = words[w];
            if (w == first / 64)
                bits &= ~std::uint64_t{0} << (first % 64);
            if (w == last / 64 && last % 64 != 63)
                bits &= (std::uint64_t{1} << (last % 64 + 1)) - 1;
            if (!f(w, bits))
                return false;
        }
        return true;
    }
    // The rows and columns, border included, within `radius` of the
    // rectangle of pixels (x0, y0) to (x1, y1) and on the grid.
    void window(long long x0, long long y0, long long x1, long long y1, long long radius,
                std::size_t& left, std::size_t& right, std::size_t& top, std::size_t& bottom) const;

    std::size_t stride_ = 0;
    std::size_t rows_ = 0;
    std::size_t blocksAcross_ = 0;
    std::size_t blocksDown_ = 0;
    CellBits bits_;
    std::vector<std::uint32_t> counts_; // cells of the set in each block
    std::vector<Found> found_;          // a heap, nearest on top, kept between searches
};

template <class Consider> void TargetMap::nearestFirst(std::size_t from, Consider consider)
{
    found_.clear();
    const std::size_t x = from % stride_, y = from / stride_;
    const std::size_t bx = x / Block, by = y / Block;
    const std::size_t rings = std::max(blocksAcross_, blocksDown_);
    for (std::size_t ring = 0; ring <= rings; ++ring) {
        collectRing(ring, bx, by, x, y);
        // Every cell of the blocks further out is at least this far.
        const std::size_t beyond = ring * Block + 1;
        while (!found_.empty() && (found_.front().first < beyond || ring == rings)) {
            const Found f = found_.front();
            std::pop_heap(found_.begin(), found_.end(), std::greater<Found>());
            found_.pop_back();
            if (!consider(f.second, f.first))
                return;
        }
    }
}
