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
    waitingLimit_ =
        std::min<std::size_t>(std::max<std::size_t>(cells_ / 32, 4096), MostWaiting);
}

void GridSearch::seenAround(std::size_t from, std::size_t reach)
{
    const std::size_t x = from % stride_, y = from / stride_;
    seenLeft_ = x > reach ? x - reach : 0;
    seenRight_ = x + reach < stride_ ? x + reach : stride_ - 1;
    seenTop_ = y > reach ? y - reach : 0;
    seenBottom_ = y + reach < rows() ? y + reach : rows() - 1;
}

void GridSearch::forgetSeen()
{
    std::uint64_t* const unseen = unseen_.words();
    const std::uint64_t* const open = open_.words();
    const std::size_t words = (cells_ + 63) / 64;
    if (forgetAll_ || (seenBottom_ - seenTop_ + 1) * ((seenRight_ - seenLeft_) / 64 + 2) >= words) {
        std::copy(open, open + words, unseen);
        forgetAll_ = false;
        return;
    }
    for (std::size_t row = seenTop_; row <= seenBottom_; ++row) {
        const std::size_t first = (row * stride_ + seenLeft_) / 64;
        const std::size_t last = (row * stride_ + seenRight_) / 64;
        std::copy(open + first, open + last + 1, unseen + first);
    }
}

std::size_t GridSearch::pathTo(std::size_t from, std::size_t to, std::size_t longest)
{
    forgetSeen();
    start_ = from;
    const auto tx = static_cast<long long>(to % stride_), ty = static_cast<long long>(to / stride_);
    const auto fx = static_cast<long long>(from % stride_),
               fy = static_cast<long long>(from / stride_);
    const auto estimate = [&](long long x, long long y) {
        return static_cast<std::size_t>((x > tx ? x - tx : tx - x) + (y > ty ? y - ty : ty - y));
    };
    // The cells wait in lists by their length plus four times their
    // estimate: the estimate counted so leads the search on towards `to`, where
    // plain A* (counted once) would first see every cell as near as the
    // straight way before it takes one step round an obstacle, which on a
    // lawn dotted with obstacles is the whole rectangle between the two
    // ends. The path found is then not always the shortest, but longer by
    // a few steps round obstacles at most. A move towards `to` brings a cell
    // three lists lower, one away five higher; each list is taken last in,
    // first out, which follows one path ahead.
    const std::size_t first = estimate(fx, fy);
    std::size_t left = static_cast<std::size_t>(fx), right = left;
    std::size_t top = static_cast<std::size_t>(fy), bottom = top;
    std::fill(lists_.begin(),
              lists_.begin() + static_cast<std::ptrdiff_t>(std::min(listsUsed_ + 1, lists_.size())),
              NoneWaiting);
    listsUsed_ = 0;
    waiting_.clear();
    std::size_t found = NotFound;
    std::size_t lowest = static_cast<std::size_t>(-1); // the lowest list that may hold a cell
    constexpr int Dx[4] = {1, 0, -1, 0};
    constexpr int Dy[4] = {0, 1, 0, -1};
    const auto expand = [&](long long x, long long y, std::uint32_t length) {
        const std::size_t c = static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x);
        for (unsigned d = 0; d < 4; ++d) {
            const std::size_t n = c + static_cast<std::size_t>(offsets_[d]);
            if (!unseen_.test(n))
                continue;
            const long long nx = x + Dx[d], ny = y + Dy[d];
            const std::size_t rest = estimate(nx, ny); // no path through n is shorter
            if (length + 1 + rest > longest)
                continue;
            const std::size_t list = length + 1 + 4 * rest;
            if (list >= lists_.size())
                lists_.resize(list + 1, NoneWaiting);
            waiting_.push_back({static_cast<std::uint32_t>(nx), static_cast<std::uint32_t>(ny),
                                (length + 1) | d << 30, lists_[list]});
            lists_[list] = static_cast<std::uint32_t>(waiting_.size() - 1);
            lowest = std::min(lowest, list);
            listsUsed_ = std::max(listsUsed_, list);
            left = std::min(left, static_cast<std::size_t>(nx));
            right = std::max(right, static_cast<std::size_t>(nx));
            top = std::min(top, static_cast<std::size_t>(ny));
            bottom = std::max(bottom, static_cast<std::size_t>(ny));
        }
    };
    unseen_.reset(from);
    if (from == to) {
        found = 0;
    } else if (first <= longest) {
        expand(fx, fy, 0);
        while (found == NotFound && lowest <= listsUsed_ && waiting_.size() <= waitingLimit_) {
            const std::uint32_t i = lists_[lowest];
            if (i == NoneWaiting) {
                ++lowest;
                continue;
            }
            const Waiting w = waiting_[i];
            lists_[lowest] = w.next;
            const std::size_t c = static_cast<std::size_t>(w.y) * stride_ + w.x;
            if (!unseen_.test(c))
                continue;
            unseen_.reset(c);
            const std::uint32_t length = w.lengthHow & ((std::uint32_t{1} << 30) - 1);
            setHow(c, w.lengthHow >> 30);
            if (c == to)
                found = length;
            else
                expand(w.x, w.y, length);
        }
    }
    seenLeft_ = left;
    seenRight_ = right;
    seenTop_ = top;
    seenBottom_ = bottom;
    return found;
}

namespace {

// The bits of word `w` that lie within cells first .. last.
std::uint64_t within(std::size_t w, std::size_t first, std::size_t last)
{
    std::uint64_t mask = ~std::uint64_t{0};
    if (w == first / 64)
        mask &= ~std::uint64_t{0} << (first % 64);
    if (w == last / 64 && last % 64 != 63)
        mask &= (std::uint64_t{1} << (last % 64 + 1)) - 1;
    return mask;
}

} // namespace

void GridSearch::keepReachable(std::size_t from)
{
    // A scanline fill, a word of cells at a time: each open run of a row is
    // filled whole, and one seed per open run next to it above and below is
    // kept for later. The closed border ends every run within its row.
    CellBits reached(cells_);
    const std::uint64_t* const open = open_.words();
    std::uint64_t* const done = reached.words();
    const auto fresh = [&](std::size_t w) { return open[w] & ~done[w]; };
    std::vector<std::size_t> seeds;
    for (int d = 0; d < 4; ++d)
        if (open_.test(from + offsets_[d]))
            seeds.push_back(from + offsets_[d]);
    if (open_.test(from))
        seeds.assign(1, from);
    while (!seeds.empty()) {
        const std::size_t c = seeds.back();
        seeds.pop_back();
        if (((fresh(c / 64) >> (c % 64)) & 1) == 0)
            continue;
        std::size_t w = c / 64;
        std::uint64_t stop = ~fresh(w) & (~std::uint64_t{0} << (c % 64));
        while (stop == 0)
            stop = ~fresh(++w);
        const std::size_t right = w * 64 + static_cast<std::size_t>(__builtin_ctzll(stop)) - 1;
        w = c / 64;
        stop = ~fresh(w) & within(w, w * 64, c);
        while (stop == 0)
            stop = ~fresh(--w);
        const std::size_t left = w * 64 + 63 - static_cast<std::size_t>(__builtin_clzll(stop)) + 1;
        for (w = left / 64; w <= right / 64; ++w)
            done[w] |= within(w, left, right);
        for (const std::ptrdiff_t row : {offsets_[Up], offsets_[Down]}) {
            const std::size_t first = left + static_cast<std::size_t>(row);
            const std::size_t last = right + static_cast<std::size_t>(row);
            std::uint64_t carry = 0; // the cell before the word is open and new
            for (w = first / 64; w <= last / 64; ++w) {
                const std::uint64_t f = fresh(w) & within(w, first, last);
                for (std::uint64_t starts = f & ~(f << 1 | carry); starts != 0;
                     starts &= starts - 1)
                    seeds.push_back(w * 64 + static_cast<std::size_t>(__builtin_ctzll(starts)));
                carry = f >> 63;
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
