#include "core/lanes/edgepass.h"

#include "core/cutter.h"
#include "core/lanes/routedriver.h"
#include "core/model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

// How far an outline's straight runs may stray from its pixels.
constexpr long double Tolerance = 0.5L;

// The directions of the grid's moves, as offsets.
constexpr int Dx[4] = {1, 0, -1, 0};
constexpr int Dy[4] = {0, 1, 0, -1};

class EdgePlanner {
public:
    EdgePlanner(RouteDriver& driver, GridSearch& grid, const LawnPicture& scratch,
                long double radius)
        : driver_(driver), grid_(grid), scratch_(scratch),
          width_(scratch.width()), height_(scratch.height()), radius_(radius)
    {
    }

    void run()
    {
        if (width_ <= 0 || height_ <= 0)
            return;
        findInnerAndBand();
        traceOutlines();
        driveOutlines();
        takeWhatIsLeft();
    }

private:
    bool inRegion(long long x, long long y) const
    {
        return x >= 0 && y >= 0 && x < width_ && y < height_ &&
               driver_.lawnCell(grid_.cell(x, y));
    }
    bool inner(long long x, long long y) const
    {
        return x >= 0 && y >= 0 && x < width_ && y < height_ && inner_.test(grid_.cell(x, y));
    }

    // The squared distance of each region pixel to the nearest pixel
    // outside the region, by columns and then along each row (Meijster's
    // exact Euclidean distance transform); distances beyond the band are
    // capped, which changes no answer here. Inner pixels lie at least
    // `radius` from every edge, band pixels at most `radius` + 1/2.
    void findInnerAndBand()
    {
        const std::size_t cells = grid_.cells();
        inner_ = CellBits(cells);
        band_ = CellBits(cells);
        const long double reach = radius_ + 0.5L;
        const long long cap = std::min<long long>(
            static_cast<long long>(std::ceil(reach)) + 1, std::numeric_limits<std::uint16_t>::max());
        const std::size_t w = static_cast<std::size_t>(width_);
        std::vector<std::uint16_t> column(w * static_cast<std::size_t>(height_));
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
                const long long above = y == 0 ? 0 : column[i - w];
                column[i] = inRegion(x, y) ? static_cast<std::uint16_t>(std::min(above + 1, cap)) : 0;
            }
        // Below the last row lies the picture's edge.
        for (int x = 0; x < width_; ++x) {
            const std::size_t i =
                static_cast<std::size_t>(height_ - 1) * w + static_cast<std::size_t>(x);
            column[i] = std::min<std::uint16_t>(column[i], 1);
        }
        for (int y = height_ - 2; y >= 0; --y)
            for (int x = 0; x < width_; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
                const long long below = column[i + w];
                if (below + 1 < column[i])
                    column[i] = static_cast<std::uint16_t>(below + 1);
            }

        // Along a row, with the picture's edge as a column of distance 0 on
        // either side: g(u) for u = 0 .. width + 1.
        const std::size_t n = w + 2;
        std::vector<long long> g(n), s(n), t(n);
        const long double inside = radius_ * radius_, band = reach * reach;
        for (int y = 0; y < height_; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * w;
            g[0] = g[n - 1] = 0;
            for (std::size_t x = 0; x < w; ++x)
                g[x + 1] = column[row + x];
            const auto f = [&](long long x, long long i) {
                return (x - i) * (x - i) + g[static_cast<std::size_t>(i)] * g[static_cast<std::size_t>(i)];
            };
            const auto sep = [&](long long i, long long u) {
                const long long gi = g[static_cast<std::size_t>(i)], gu = g[static_cast<std::size_t>(u)];
                const long long num = u * u - i * i + gu * gu - gi * gi;
                const long long den = 2 * (u - i);
                return num >= 0 ? num / den : -((-num + den - 1) / den);
            };
            long long q = 0;
            s[0] = 0;
            t[0] = 0;
            for (long long u = 1; u < static_cast<long long>(n); ++u) {
                while (q >= 0 && f(t[static_cast<std::size_t>(q)], s[static_cast<std::size_t>(q)]) >
                                     f(t[static_cast<std::size_t>(q)], u))
                    --q;
                if (q < 0) {
                    q = 0;
                    s[0] = u;
                } else {
                    const long long w1 = 1 + sep(s[static_cast<std::size_t>(q)], u);
                    if (w1 < static_cast<long long>(n)) {
                        ++q;
                        s[static_cast<std::size_t>(q)] = u;
                        t[static_cast<std::size_t>(q)] = w1;
                    }
                }
            }
            for (long long u = static_cast<long long>(n) - 1; u >= 0; --u) {
                const long long d2 = f(u, s[static_cast<std::size_t>(q)]);
                if (u == t[static_cast<std::size_t>(q)])
                    --q;
                if (u == 0 || u == static_cast<long long>(n) - 1)
                    continue;
                const long long x = u - 1;
                if (!inRegion(x, y))
                    continue;
                const auto d = static_cast<long double>(d2);
                const std::size_t c = grid_.cell(x, y);
                if (d >= inside)
                    inner_.set(c);
                if (d <= band)
                    band_.set(c);
            }
        }
    }

    // The outlines of the inner pixels, each a closed sequence of them: the
    // boundary between inner and other pixels, followed with the inner
    // pixels on the right, and turned round so that the edge is on the
    // mower's right. Pixels that touch only at a corner belong to separate
    // outlines where the outline could pass between them.
    void traceOutlines()
    {
        const std::size_t cells = grid_.cells();
        CellBits followed(cells * 4); // (cell, side) of each piece of boundary followed
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                if (!inner(x, y))
                    continue;
                for (int side = 0; side < 4; ++side) {
                    if (inner(x + Dx[side], y + Dy[side]) ||
                        followed.test(grid_.cell(x, y) * 4 + static_cast<std::size_t>(side)))
                        continue;
                    outlines_.push_back(follow(x, y, side, followed));
                }
            }
    }

    // Walks the boundary from the side `side` of pixel (x, y): direction d
    // along it with the inner pixel on the right; ahead lie the pixel on
    // the right of the next piece and the one on its left.
    std::vector<std::size_t> follow(long long x, long long y, int side, CellBits& followed)
    {
        std::vector<std::size_t> outline;
        const long long x0 = x, y0 = y;
        const int side0 = side;
        do {
            const std::size_t c = grid_.cell(x, y);
            followed.set(c * 4 + static_cast<std::size_t>(side));
            if (outline.empty() || outline.back() != c)
                outline.push_back(c);
            const int d = (side + 1) % 4;
            const long long ax = x + Dx[d], ay = y + Dy[d];                   // ahead on the right
            const long long lx = ax + Dx[side], ly = ay + Dy[side];           // ahead on the left
            if (!inner(ax, ay)) {
                side = d; // turn right round the same pixel
            } else if (!inner(lx, ly)) {
                x = ax; // straight on
                y = ay;
            } else {
                x = lx; // turn left onto the pixel ahead on the left
                y = ly;
                side = (side + 3) % 4;
            }
        } while (!(x == x0 && y == y0 && side == side0));
        if (outline.size() > 1 && outline.back() == outline.front())
            outline.pop_back();
        std::reverse(outline.begin(), outline.end());
        return outline;
    }

    // The outlines one after the other, each from its pixel nearest to
    // where the mower is, round to that pixel again.
    void driveOutlines()
    {
        struct Entry {
            std::size_t cell;
            std::size_t outline;
            std::size_t index;
            bool operator<(const Entry& o) const { return cell < o.cell; }
        };
        std::vector<Entry> entries;
        const std::size_t cells = grid_.cells();
        CellBits entryCells(cells);
        for (std::size_t o = 0; o < outlines_.size(); ++o)
            for (std::size_t i = 0; i < outlines_[o].size(); ++i) {
                entries.push_back({outlines_[o][i], o, i});
                entryCells.set(outlines_[o][i]);
            }
        std::stable_sort(entries.begin(), entries.end());
        std::vector<bool> done(outlines_.size(), false);
        for (std::size_t left = outlines_.size(); left > 0;) {
            const std::size_t target =
                grid_.nearest(driver_.cell(), [&](std::size_t c) { return entryCells.test(c); });
            if (target == GridSearch::NotFound)
                return;
            const auto at = std::equal_range(entries.begin(), entries.end(), Entry{target, 0, 0});
            const auto entry =
                std::find_if(at.first, at.second, [&](const Entry& e) { return !done[e.outline]; });
            if (entry == at.second) {
                entryCells.reset(target);
                continue;
            }
            long double x = 0, y = 0;
            driver_.centre(target, x, y);
            driver_.travel(target, x, y);
            driveOutline(outlines_[entry->outline], entry->index);
            done[entry->outline] = true;
            --left;
            for (const std::size_t c : outlines_[entry->outline]) {
                const auto same = std::equal_range(entries.begin(), entries.end(), Entry{c, 0, 0});
                if (std::none_of(same.first, same.second,
                                 [&](const Entry& e) { return !done[e.outline]; }))
                    entryCells.reset(c);
            }
        }
    }

    // Round an outline from its pixel `from` back to it, in the straight
    // runs that keep within the tolerance of its pixels (Douglas and
    // Peucker's simplification, kept to runs that are clear).
    void driveOutline(const std::vector<std::size_t>& outline, std::size_t from)
    {
        const std::size_t n = outline.size();
        std::vector<long double> px(n + 1), py(n + 1);
        for (std::size_t i = 0; i <= n; ++i)
            driver_.centre(outline[(from + i) % n], px[i], py[i]);
        std::vector<bool> keep(n + 1, false);
        keep[0] = keep[n] = true;
        std::vector<std::pair<std::size_t, std::size_t>> todo{{0, n}};
        while (!todo.empty()) {
            const auto [i, j] = todo.back();
            todo.pop_back();
            if (j - i < 2)
                continue;
            const long double dx = px[j] - px[i], dy = py[j] - py[i];
            const long double length = std::sqrt(dx * dx + dy * dy);
            std::size_t far = i + (j - i) / 2;
            long double farthest = -1;
            for (std::size_t k = i + 1; k < j; ++k) {
                const long double ex = px[k] - px[i], ey = py[k] - py[i];
                const long double d = length > 0 ? std::fabs(ex * dy - ey * dx) / length
                                                 : std::sqrt(ex * ex + ey * ey);
                if (d > farthest) {
                    farthest = d;
                    far = k;
                }
            }
            if (farthest <= Tolerance && driver_.clear(px[i], py[i], px[j], py[j]))
                continue;
            keep[far] = true;
            todo.push_back({far, j});
            todo.push_back({i, far});
        }
        std::vector<std::size_t> corners;
        for (std::size_t i = 1; i <= n; ++i)
            if (keep[i])
                corners.push_back(i);
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const std::size_t i = corners[k];
            driver_.lineTo(px[i], py[i]);
            if (!takeNear(px[i], py[i]))
                continue;
            // Back to the corner unless the next one is in plain view.
            const std::size_t next = k + 1 < corners.size() ? corners[k + 1] : i;
            if (!driver_.clear(driver_.x(), driver_.y(), px[next], py[next])) {
                const std::size_t corner = outline[(from + i) % n];
                const std::size_t target =
                    grid_.nearest(driver_.cell(), [corner](std::size_t c) { return c == corner; });
                if (target != GridSearch::NotFound)
                    driver_.travel(target, px[i], py[i]);
            }
        }
    }

    // At a corner of an outline, what the band has uncut close by, where a
    // round cutter does not reach from the outline (into the lawn's own
    // corners): straight at the farthest such pixel, as far as it takes to
    // cut them all, and again while some are left. True when the mower
    // went anywhere.
    bool takeNear(long double cx, long double cy)
    {
        driver_.catchUp();
        const long long reach = static_cast<long long>(std::ceil(2 * radius_)) + 2;
        const long long x0 = std::llround(cx), y0 = std::llround(cy);
        const auto left = [&](auto&& visit) {
            for (long long j = y0 - reach; j <= y0 + reach; ++j)
                for (long long i = x0 - reach; i <= x0 + reach; ++i)
                    if (inRegion(i, j)) {
                        const std::size_t c = grid_.cell(i, j);
                        if (band_.test(c) && uncut(c))
                            visit(c, i, j);
                    }
        };
        const auto anyLeft = [&] {
            bool any = false;
            left([&](std::size_t, long long, long long) { any = true; });
            return any;
        };
        bool moved = false;
        for (;;) {
            const long double x = driver_.x(), y = driver_.y();
            std::size_t best = GridSearch::NotFound;
            long double bestDistance = 0;
            left([&](std::size_t c, long long i, long long j) {
                const long double dx = static_cast<long double>(i) - x;
                const long double dy = static_cast<long double>(j) - y;
                const long double d = dx * dx + dy * dy;
                if ((best == GridSearch::NotFound || d > bestDistance) &&
                    driver_.clear(x, y, static_cast<long double>(i), static_cast<long double>(j))) {
                    best = c;
                    bestDistance = d;
                }
            });
            if (best == GridSearch::NotFound)
                return moved;
            long double tx = 0, ty = 0;
            driver_.centre(best, tx, ty);
            driver_.lineTo(tx, ty, [&] { return !anyLeft(); });
            moved = true;
            // A pixel the cut cannot take from where it stands is given up.
            if (uncut(best) && driver_.x() == tx && driver_.y() == ty)
                band_.reset(best);
        }
    }

    bool uncut(std::size_t cell) const
    {
        const std::size_t i =
            static_cast<std::size_t>(grid_.yOf(cell)) * static_cast<std::size_t>(width_) +
            static_cast<std::size_t>(grid_.xOf(cell));
        const TGraphicsColor w = scratch_.data()[i];
        return w != ObstacleColor && (w & LawnPicture::MowedMark) == 0;
    }

    // What the outlines left of the band, nearest first.
    void takeWhatIsLeft()
    {
        driver_.catchUp();
        for (;;) {
            const std::size_t target = grid_.nearest(
                driver_.cell(), [&](std::size_t c) { return band_.test(c) && uncut(c); });
            if (target == GridSearch::NotFound)
                return;
            long double x = 0, y = 0;
            driver_.centre(target, x, y);
            driver_.travel(target, x, y, [&] { return !uncut(target); });
            // Only a pixel the route stands on without a step stays uncut:
            // it is given up.
            if (uncut(target))
                band_.reset(target);
        }
    }

    RouteDriver& driver_;
    GridSearch& grid_;
    const LawnPicture& scratch_;
    const int width_;
    const int height_;
    const long double radius_;
    CellBits inner_;
    CellBits band_;
    std::vector<std::vector<std::size_t>> outlines_;
};

} // namespace

long double edgeRadius(const Model& model)
{
    // With a body the region is where its centre fits, and the mower
    // drives round that region's own outline: its cut then reaches as close
    // to every edge as the body lets it.
    if (model.setup.bodyWidth)
        return 1;
    if (!model.cutter)
        return static_cast<long double>(TMower::SwathPixels) / 2;
    return model.cutter->widthPixels(model) / 2;
}

void driveEdgePass(RouteDriver& driver, GridSearch& grid, const LawnPicture& scratch,
                   long double radius)
{
    EdgePlanner(driver, grid, scratch, radius).run();
}
