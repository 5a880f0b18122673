#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A set of cells, one bit each.
class CellBits {
public:
    CellBits() = default;
    explicit CellBits(std::size_t cells) : words_((cells + 63) / 64, 0) {}

    bool test(std::size_t i) const { return (words_[i >> 6] >> (i & 63)) & 1u; }
    void set(std::size_t i) { words_[i >> 6] |= std::uint64_t{1} << (i & 63); }
    void reset(std::size_t i) { words_[i >> 6] &= ~(std::uint64_t{1} << (i & 63)); }
    void clear() { words_.assign(words_.size(), 0); }

private:
    std::vector<std::uint64_t> words_;
};

// Shortest paths over a picture's pixels in unit moves right, down, left and
// up: the moves that keep the mower's clock honest (a diagonal move of one
// step would cover 1.41 pixels). Two open pixels that touch only at a corner
// are therefore not neighbours.
//
// The grid has a closed border one cell wide around the picture, so that a
// neighbour never needs a bounds test. It keeps one bit per cell for "open"
// and for "seen", and two bits for the move that first reached a cell: about
// half a byte a pixel, so that a lawn of 8000 x 8000 pixels costs 32 MB.
class GridSearch {
public:
    enum Direction : std::uint8_t { Right = 0, Down = 1, Left = 2, Up = 3 };
    static constexpr std::size_t NotFound = static_cast<std::size_t>(-1);

    GridSearch(int width, int height);

    // The cell of picture pixel (x, y), which must lie on the picture.
    std::size_t cell(long long x, long long y) const
    {
        return static_cast<std::size_t>(y + 1) * stride_ + static_cast<std::size_t>(x + 1);
    }
    long long xOf(std::size_t cell) const { return static_cast<long long>(cell % stride_) - 1; }
    long long yOf(std::size_t cell) const { return static_cast<long long>(cell / stride_) - 1; }
    // Row-by-row index of the picture pixel in a cell on the picture.
    std::size_t pixelIndex(std::size_t cell) const
    {
        return static_cast<std::size_t>(yOf(cell)) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(xOf(cell));
    }
    std::size_t neighbour(std::size_t cell, Direction d) const { return cell + offsets_[d]; }

    void open(std::size_t cell) { open_.set(cell); }

    // The open cells reachable from `from` in unit moves; `from` itself
    // belongs to them only when it is open (a mower standing on black may
    // drive off it, but nothing leads back).
    CellBits reachable(std::size_t from);

    // Breadth-first search from `from` (open or not) over open cells for
    // the nearest cell where isTarget holds, `from` itself first. Among
    // cells at the same distance the first found wins; neighbours are tried
    // right, down, left, up, so the answer is the same on every run.
    // NotFound when no reachable cell qualifies. appendPath then gives the
    // moves to the cell found.
    template <class IsTarget>
    std::size_t nearest(std::size_t from, IsTarget isTarget);

    // The moves from the last search's start to `to`, a cell that search
    // reached, in driving order.
    void appendPath(std::size_t to, std::vector<Direction>& moves) const;

private:
    void see(std::size_t cell, Direction how)
    {
        seen_.set(cell);
        std::uint8_t& byte = how_[cell >> 2];
        const unsigned shift = (cell & 3) * 2;
        byte = static_cast<std::uint8_t>((byte & ~(3u << shift)) | (unsigned{how} << shift));
        if (touched_.size() < touchedCap_)
            touched_.push_back(cell);
        else
            touchedOverflow_ = true;
    }
    Direction how(std::size_t cell) const
    {
        return static_cast<Direction>((how_[cell >> 2] >> ((cell & 3) * 2)) & 3u);
    }
    // Forgets what the last search saw: cell by cell when it saw few, all at
    // once when it saw many.
    void forgetSeen();

    int width_;
    int height_;
    std::size_t stride_;
    std::ptrdiff_t offsets_[4];
    CellBits open_;
    CellBits seen_;
    std::vector<std::uint8_t> how_;
    std::vector<std::size_t> touched_;
    std::size_t touchedCap_;
    bool touchedOverflow_ = false;
    std::size_t start_ = NotFound;
    std::vector<std::size_t> frontier_;
    std::vector<std::size_t> next_;
};

template <class IsTarget>
std::size_t GridSearch::nearest(std::size_t from, IsTarget isTarget)
{
    forgetSeen();
    start_ = from;
    see(from, Right);
    if (isTarget(from))
        return from;
    frontier_.assign(1, from);
    while (!frontier_.empty()) {
        next_.clear();
        for (const std::size_t c : frontier_) {
            for (int d = 0; d < 4; ++d) {
                const std::size_t n = c + offsets_[d];
                if (!open_.test(n) || seen_.test(n))
                    continue;
                see(n, static_cast<Direction>(d));
                if (isTarget(n))
                    return n;
                next_.push_back(n);
            }
        }
        frontier_.swap(next_);
    }
    return NotFound;
}
