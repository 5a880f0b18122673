#include "core/distancefield.h"

#include <cstdint>
#include <stdexcept>

namespace {

// A first-in first-out queue of cells and their distances in one growing
// ring. Cells are numbered in `Index`: 32 bits where they fit, so that an
// entry takes 8 bytes.
template <class Index>
class CellQueue {
public:
    struct Entry {
        Index cell;
        float distance;
    };

    bool empty() const { return count_ == 0; }
    const Entry& front() const { return ring_[head_]; }
    // Asks for the tile of the entry `ahead` places behind the front to be
    // brought into the cache: the cells leave in the order of a wave across
    // the whole lawn. (GCC drops a __builtin_prefetch of
    // an address read from the ring.)
    void prefetch(std::size_t ahead, const float* cells) const
    {
        if (ahead >= count_)
            return;
        const float* at = cells + ring_[(head_ + ahead) & (ring_.size() - 1)].cell;
        asm volatile("prefetcht0 %0" : : "m"(*at));
    }
    void pop()
    {
        head_ = (head_ + 1) & (ring_.size() - 1);
        --count_;
    }
    void push(std::size_t cell, float distance)
    {
        if (count_ == ring_.size())
            grow();
        ring_[(head_ + count_) & (ring_.size() - 1)] = {static_cast<Index>(cell), distance};
        ++count_;
    }

private:
    void grow()
    {
        std::vector<Entry> bigger(ring_.empty() ? 1024 : ring_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i)
            bigger[i] = ring_[(head_ + i) & (ring_.size() - 1)];
        ring_.swap(bigger);
        head_ = 0;
    }

    std::vector<Entry> ring_; // a power of two long
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

// The offset from a cell to its neighbour in each of the eight directions
// (four straight, then four diagonal), by where the cell lies in its tile.
struct NeighbourOffsets {
    static constexpr int Dx[8] = {1, 0, -1, 0, 1, -1, -1, 1};
    static constexpr int Dy[8] = {0, 1, 0, -1, 1, 1, -1, -1};
    std::ptrdiff_t at[8][16];

    explicit NeighbourOffsets(std::size_t tilesAcross)
    {
        const auto t = static_cast<std::ptrdiff_t>(tilesAcross);
        for (int k = 0; k < 8; ++k)
            for (int inTile = 0; inTile < 16; ++inTile) {
                const int x = (inTile & 3) + Dx[k];
                const int y = (inTile >> 2) + Dy[k];
                // Into the tile beside, above or below when x or y leaves 0..3.
                const int tileX = x < 0 ? -1 : (x > 3 ? 1 : 0);
                const int tileY = y < 0 ? -1 : (y > 3 ? 1 : 0);
                at[k][inTile] = (tileY * t + tileX) * 16 + ((y & 3) * 4 + (x & 3)) - inTile;
            }
    }
};

// Dijkstra's search with two kinds of edge needs no priority queue: the
// cells leave in the order of their distance, so those reached by a
// straight move join one queue, and those reached diagonally the other,
// each in the order of its distances; the next cell is the nearer of the two
// heads. A cell is queued again whenever a shorter way reaches it; the entry
// with the longer distance is then passed over.
template <class Index>
void search(float* d, const NeighbourOffsets& offsets, const std::vector<std::size_t>& sources)
{
    constexpr std::size_t Ahead = 16;
    constexpr float Straight = DistanceField::Straight;
    constexpr float Diagonal = DistanceField::Diagonal;
    CellQueue<Index> straightQueue, diagonalQueue;
    for (const std::size_t source : sources) {
        d[source] = 0;
        straightQueue.push(source, 0);
    }
    for (;;) {
        CellQueue<Index>* from = &straightQueue;
        if (straightQueue.empty() ||
            (!diagonalQueue.empty() &&
             diagonalQueue.front().distance < straightQueue.front().distance))
            from = &diagonalQueue;
        if (from->empty())
            break;
        const std::size_t c = from->front().cell;
        const float dc = from->front().distance;
        from->pop();
        from->prefetch(Ahead, d);
        if (dc != d[c])
            continue;
        const std::ptrdiff_t(&o)[8][16] = offsets.at;
        const unsigned inTile = c & 15;
        const float ds = dc + Straight;
        for (int k = 0; k < 4; ++k) {
            const std::size_t n = c + o[k][inTile];
            if (ds < d[n]) {
                d[n] = ds;
                straightQueue.push(n, ds);
            }
        }
        const float dd = dc + Diagonal;
        for (int k = 4; k < 8; ++k) {
            const std::size_t n = c + o[k][inTile];
            if (dd < d[n]) {
                d[n] = dd;
                diagonalQueue.push(n, dd);
            }
        }
    }
}

} // namespace

DistanceField::DistanceField(const LawnPicture& lawn, PicturePixel at, const ClearanceMap* body)
    : DistanceField(lawn, std::vector<PicturePixel>{at}, body)
{
}

DistanceField::DistanceField(const LawnPicture& lawn, const std::vector<PicturePixel>& sources,
                             const ClearanceMap* body)
    : width_(lawn.width()), height_(lawn.height()),
      tilesAcross_((static_cast<std::size_t>(lawn.width()) + 2 + 3) / 4),
      station_(sources.empty() ? PicturePixel{} : sources.front()),
      bodyDiameter_(body ? body->diameter() : 0)
{
    if (sources.empty())
        throw std::invalid_argument("DistanceField: no station");
    for (const PicturePixel& at : sources) {
        if (!lawn.contains(at.x, at.y) || lawn.pixel(at.x, at.y) == ObstacleColor)
            throw std::invalid_argument("DistanceField: the station is not on lawn");
        if (body && !body->fits(at.x, at.y))
            throw std::invalid_argument("DistanceField: the body does not fit at the station");
    }
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::size_t tilesDown = (static_cast<std::size_t>(height_) + 2 + 3) / 4;
    cells_.assign(tilesAcross_ * tilesDown * 16, nan);
    const TGraphicsColor* pixels = lawn.data();
    float* const d = cells_.data();
    for (int y = 0; y < height_; ++y) {
        const TGraphicsColor* row = pixels + static_cast<std::size_t>(y) * width_;
        const std::size_t rowCells = cell(-1, y); // the border cell left of the row
        for (int x = 0; x < width_; ++x) {
            const auto cx = static_cast<std::size_t>(x + 1);
            d[rowCells + (cx >> 2) * 16 + (cx & 3)] =
                (row[x] & LawnPicture::ColorBits) == ObstacleColor ? nan : inf;
        }
    }
    if (body)
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (!body->fits(x, y))
                    d[cell(x, y)] = nan;
    std::vector<std::size_t> cells;
    cells.reserve(sources.size());
    for (const PicturePixel& at : sources)
        cells.push_back(cell(at.x, at.y));
    const NeighbourOffsets offsets(tilesAcross_);
    if (cells_.size() <= std::numeric_limits<std::uint32_t>::max())
        search<std::uint32_t>(d, offsets, cells);
    else
        search<std::size_t>(d, offsets, cells);
}

std::vector<PicturePixel> DistanceField::wayHome(long long x, long long y) const
{
    if (!reaches(x, y))
        throw std::invalid_argument("DistanceField: no way home from that pixel");
    const NeighbourOffsets offsets(tilesAcross_);
    // Straight moves first: among ways of one length, the one with the
    // fewest turns off the grid.
    std::vector<PicturePixel> way;
    std::size_t c = cell(x, y);
    // Each move lowers the distance by at least one pixel length less the
    // float's rounding, so the way ends at the station.
    while (cells_[c] != 0) {
        int best = -1;
        float bestSum = cells_[c];
        for (int k = 0; k < 8; ++k) {
            const float sum = cells_[c + offsets.at[k][c & 15]] + (k < 4 ? Straight : Diagonal);
            if (sum <= bestSum && (best < 0 || sum < bestSum)) {
                best = k;
                bestSum = sum;
            }
        }
        if (best < 0)
            throw std::logic_error("DistanceField: a reachable pixel without a way on");
        c += offsets.at[best][c & 15];
        x += NeighbourOffsets::Dx[best];
        y += NeighbourOffsets::Dy[best];
        way.push_back({x, y});
    }
    return way;
}
