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
    // Cells a row, and rows, border included.
    std::size_t stride() const { return stride_; }
    std::size_t rows() const { return cells_ / stride_; }
    std::size_t neighbour(std::size_t cell, Direction d) const { return cell + offsets_[d]; }

    // Opening cells comes before the first search.
    void open(std::size_t cell)
    {
        open_.set(cell);
        forgetAll_ = true;
    }
    bool isOpen(std::size_t cell) const { return open_.test(cell); }
    const std::uint64_t* openWords() const { return open_.words(); }

    // Closes every open cell that cannot be reached from `from` in unit
    // moves; `from` stays open only when it is.
    void keepReachable(std::size_t from);

    // Breadth-first search from `from` (open or not) over open cells for
    // the nearest cell where isTarget holds, `from` itself first. Among
    // cells at the same distance the first found wins; neighbours are tried
    // right, down, left, up, so the answer is the same on every run.
    // With `within`, only cells that many moves away at most are searched.
    // NotFound when no such cell qualifies. appendPath then gives the moves
    // to the cell found.
    template <class IsTarget>
    std::size_t nearest(std::size_t from, IsTarget isTarget,
                        std::size_t within = static_cast<std::size_t>(-1));

    // A short path from `from` to `to` (open cells both), no longer than
    // `longest` moves: its length, or NotFound. An A* search led by the
    // rows plus columns left to `to`, so that a path across open lawn costs
    // about its length rather than the area of its length's square, as a
    // breadth-first search does; the path may be a few steps longer than
    // the shortest (see the search). It gives up (NotFound) rather than keep
    // more than a cell in 32 of the grid waiting, so that its memory stays
    // under a bit a cell. appendPath then gives its moves.
    std::size_t pathTo(std::size_t from, std::size_t to, std::size_t longest);

    // The moves from the last search's start to `to`, a cell that search
    // reached, in driving order.
    void appendPath(std::size_t to, std::vector<Direction>& moves) const;

private:
    Direction how(std::size_t cell) const
    {
        return static_cast<Direction>((how_[cell >> 5] >> ((cell & 31) * 2)) & 3u);
    }
    void setHow(std::size_t cell, unsigned d)
    {
        std::uint64_t& moves = how_[cell >> 5];
        const unsigned shift = (cell & 31) * 2;
        moves = (moves & ~(std::uint64_t{3} << shift)) | (std::uint64_t{d} << shift);
    }
    // Forgets what the last search saw: the rectangle of cells it could
    // have seen, row by row.
    void forgetSeen();
    // Notes the rectangle of cells within `reach` moves of `from`.
    void seenAround(std::size_t from, std::size_t reach);

    // A cell waiting in the A* search: where (its column and row, border
    // included), how far and how it was reached (the move in the top two
    // bits of the length: 16 bytes rather than 20), and the next one
    // waiting in its list. A path is no longer than the cells that wait.
    struct Waiting {
        std::uint32_t x;
        std::uint32_t y;
        std::uint32_t lengthHow;
        std::uint32_t next;
    };
    static constexpr std::uint32_t NoneWaiting = static_cast<std::uint32_t>(-1);
    static constexpr std::uint32_t MostWaiting = (std::uint32_t{1} << 30) - 8;

    std::size_t stride_;
    std::size_t cells_;
    std::ptrdiff_t offsets_[4];
    CellBits open_;
    CellBits unseen_; // open and not seen by the current search
    std::vector<std::uint64_t> how_;
    std::size_t start_ = NotFound;
    bool forgetAll_ = true; // the open cells changed: no search has seen them
    // The rectangle the last search could have seen, in cells from the
    // grid's corner (border included).
    std::size_t seenLeft_ = 0;
    std::size_t seenRight_ = 0;
    std::size_t seenTop_ = 0;
    std::size_t seenBottom_ = 0;
    std::vector<std::size_t> frontier_;
    std::vector<std::size_t> next_;
    std::vector<Waiting> waiting_;     // A*: every cell it put to wait
    std::vector<std::uint32_t> lists_; // each list's last, by length and estimate
    std::size_t listsUsed_ = 0;        // the highest list the last search used
    std::size_t waitingLimit_;         // cells to wait at most, beyond which A* gives up
};

template <class IsTarget>
std::size_t GridSearch::nearest(std::size_t from, IsTarget isTarget, std::size_t within)
{
    forgetSeen();
    start_ = from;
    std::size_t reach = 0;
    unseen_.reset(from);
    if (isTarget(from)) {
        seenAround(from, reach);
        return from;
    }
    // The loop's state in locals: the stores of the search would otherwise
    // make the compiler load the members again at each cell.
    std::uint64_t* const unseen = unseen_.words();
    const std::ptrdiff_t offsets[4] = {offsets_[0], offsets_[1], offsets_[2], offsets_[3]};
    frontier_.assign(1, from);
    std::size_t found = NotFound;
    while (!frontier_.empty() && reach < within && found == NotFound) {
        ++reach;
        next_.clear();
        for (const std::size_t c : frontier_) {
            for (unsigned d = 0; d < 4; ++d) {
                const std::size_t n = c + static_cast<std::size_t>(offsets[d]);
                const std::uint64_t word = unseen[n >> 6];
                const std::uint64_t bit = std::uint64_t{1} << (n & 63);
                if ((word & bit) == 0)
                    continue;
                unseen[n >> 6] = word & ~bit;
                setHow(n, d);
                if (isTarget(n)) {
                    found = n;
                    break;
                }
                next_.push_back(n);
            }
            if (found != NotFound)
                break;
        }
        frontier_.swap(next_);
    }
    seenAround(from, reach);
    return found;
}
