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
    std::uint64_t* words() { return words_.data(); }
    const std::uint64_t* words() const { return words_.data(); }

private:
    std::vector<std::uint64_t> words_;
};

// Shortest paths over a picture's pixels in unit moves right, down, left and
// up: the moves that keep the mower's clock honest (a diagonal move of one
// step would cover 1.41 pixels). Two open pixels that touch only at a corner
// are therefore not neighbours.
//
// The grid has a closed border one cell wide around the picture, so that a
// neighbour never needs a bounds test. It keeps one bit per cell for "open",
// one for "open and not yet seen by this search" and two bits for the move
// that first reached a cell: half a byte a pixel in all.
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
    std::size_t cells() const { return cells_; }
    std::size_t neighbour(std::size_t cell, Direction d) const { return cell + offsets_[d]; }

    // Opening cells comes before the first search.
    void open(std::size_t cell)
    {
        open_.set(cell);
        forgetAll_ = true;
    }
    bool isOpen(std::size_t cell) const { return open_.test(cell); }

    // Closes every open cell that cannot be reached from `from` in unit
    // moves; `from` stays open only when it is.
    void keepReachable(std::size_t from);

    // Breadth-first search from `from` (open or not) over open cells for
    // the nearest cell where isTarget holds, `from` itself first. Among
    // cells at the same distance the first found wins; neighbours are tried
    // right, down, left, up, so the answer is the same on every run.
    // NotFound when no reachable cell qualifies. appendPath then gives the
    // moves to the cell found.
    // With `within`, only cells that many moves away at most are searched.
    template <class IsTarget>
    std::size_t nearest(std::size_t from, IsTarget isTarget,
                        std::size_t within = static_cast<std::size_t>(-1));

    // The moves from the last search's start to `to`, a cell that search
    // reached, in driving order.
    void appendPath(std::size_t to, std::vector<Direction>& moves) const;

private:
    Direction how(std::size_t cell) const
    {
        return static_cast<Direction>((how_[cell >> 5] >> ((cell & 31) * 2)) & 3u);
    }
    // Forgets what the last search saw: the cells within its reach of its
    // start, row by row.
    void forgetSeen();

    std::size_t stride_;
    std::size_t cells_;
    std::ptrdiff_t offsets_[4];
    CellBits open_;
    CellBits unseen_; // open and not seen by the current search
    std::vector<std::uint64_t> how_;
    std::size_t start_ = NotFound;
    std::size_t reach_ = 0;      // how far from its start the last search saw
    bool forgetAll_ = true;      // the open cells changed: no search has seen them
    std::vector<std::size_t> frontier_;
    std::vector<std::size_t> next_;
};

template <class IsTarget>
std::size_t GridSearch::nearest(std::size_t from, IsTarget isTarget, std::size_t within)
{
    forgetSeen();
    start_ = from;
    reach_ = 0;
    unseen_.reset(from);
    if (isTarget(from))
        return from;
    // The loop's state in locals: the stores of the search would otherwise
    // make the compiler load the members again at each cell.
    std::uint64_t* const unseen = unseen_.words();
    std::uint64_t* const how = how_.data();
    const std::ptrdiff_t offsets[4] = {offsets_[0], offsets_[1], offsets_[2], offsets_[3]};
    frontier_.assign(1, from);
    while (!frontier_.empty() && reach_ < within) {
        ++reach_;
        next_.clear();
        for (const std::size_t c : frontier_) {
            for (unsigned d = 0; d < 4; ++d) {
                const std::size_t n = c + static_cast<std::size_t>(offsets[d]);
                const std::uint64_t word = unseen[n >> 6];
                const std::uint64_t bit = std::uint64_t{1} << (n & 63);
                if ((word & bit) == 0)
                    continue;
                unseen[n >> 6] = word & ~bit;
                std::uint64_t& moves = how[n >> 5];
                const unsigned shift = (n & 31) * 2;
                moves = (moves & ~(std::uint64_t{3} << shift)) | (std::uint64_t{d} << shift);
                if (isTarget(n))
                    return n;
                next_.push_back(n);
            }
        }
        frontier_.swap(next_);
    }
    return NotFound;
}
