/*
 * Holds the picture's words and keeps the lawn and mowed tallies in step with each write. Every
 * constructor ends in the one that checks the size and runs adoptPixels, which gives the tallies
 * their starting point: no marks, and every word that is not black counted as lawn. From then on a
 * black word is exactly zero and carries no mark, which setPixel and mowRun rely on when they
 * compare whole words with ObstacleColor.
 */
#include "core/lawnpicture.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>

#include <emmintrin.h>

// A negative side is taken as 0 here, so it cannot turn into a huge allocation; the constructor
// this leads to then throws on it.
LawnPicture::LawnPicture(int width, int height, TGraphicsColor fill)
    : LawnPicture(width, height,
                  Pixels(static_cast<std::size_t>(std::max(width, 0)) *
                             static_cast<std::size_t>(std::max(height, 0)),
                         fill))
{
}

LawnPicture::LawnPicture(int width, int height, const std::vector<TGraphicsColor>& pixels)
    : LawnPicture(width, height, Pixels(pixels.begin(), pixels.end()))
{
}

LawnPicture::LawnPicture(int width, int height, Pixels pixels)
    : width_(width), height_(height), pixels_(std::move(pixels))
{
    if (width < 0 || height < 0 ||
        pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw std::invalid_argument("LawnPicture: pixel count does not match the size");
    adoptPixels();
}

// Numbers start at 1. Relaxed order is enough, since the numbers need only differ and guard no
// other data.
std::uint64_t LawnPicture::Edition::next()
{
    // Pictures are made in several threads at once (a batch's runs).
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void LawnPicture::adoptPixels()
{
    std::uint64_t lawn = 0;
    for (TGraphicsColor& c : pixels_) {
        // Masking comes before the count, so 0xFF000000 becomes black and is not counted as lawn.
        c &= ColorBits;
        lawn += c != ObstacleColor;
    }
    lawnPixels_ = lawn;
}

void LawnPicture::setPixel(long long x, long long y, TGraphicsColor color)
{
    if (!contains(x, y))
        return;
    const std::size_t i = index(x, y);
    const TGraphicsColor old = pixels_[i];
    color &= ColorBits;
    const bool wasLawn = old != ObstacleColor;
    const bool isLawn = color != ObstacleColor;
    // Black to lawn adds one, lawn to black takes one off, and a change of colour alone leaves the
    // count as it was.
    lawnPixels_ = lawnPixels_ - wasLawn + isLawn;
    edition_.renew();
    if (isLawn) {
        pixels_[i] = color | (old & MowedMark);
    } else {
        mowedPixels_ -= (old & MowedMark) != 0;
        pixels_[i] = ObstacleColor;
    }
    markChanged(x, y, x, y);
}

void LawnPicture::mowRun(std::size_t i, std::size_t count, TGraphicsColor color)
{
    TGraphicsColor* p = pixels_.data() + i;
    const TGraphicsColor marked = color | MowedMark;
    std::uint64_t fresh = 0;
    std::size_t k = 0;
    // Four pixels at a time (SSE2, which every x86-64 has): black stays
    // black, the rest takes the colour and the mark, and the pixels without
    // the mark before are counted.
    const __m128i zero = _mm_setzero_si128();
    const __m128i mark = _mm_set1_epi32(static_cast<int>(MowedMark));
    const __m128i paint = _mm_set1_epi32(static_cast<int>(marked));
    __m128i newly = zero; // per lane, minus the pixels newly marked
    for (; k + 4 <= count; k += 4) {
        auto* at = reinterpret_cast<__m128i*>(p + k);
        const __m128i old = _mm_loadu_si128(at);
        const __m128i black = _mm_cmpeq_epi32(old, zero);
        const __m128i unmarked = _mm_cmpeq_epi32(_mm_and_si128(old, mark), zero);
        // A lane that compares true holds -1, so the sum runs downwards. Old words of black,
        // unmarked, marked, unmarked add 0, -1, 0, -1, and negating the total below gives 2 fresh
        // pixels.
        newly = _mm_add_epi32(newly, _mm_andnot_si128(black, unmarked));
        _mm_storeu_si128(at, _mm_andnot_si128(black, paint));
    }
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), newly);
    fresh = static_cast<std::uint64_t>(-(static_cast<std::int64_t>(lanes[0]) + lanes[1] + lanes[2] + lanes[3]));
    // The last count % 4 pixels follow the same rule one by one.
    for (; k < count; ++k) {
        const TGraphicsColor old = p[k];
        fresh += old != ObstacleColor && (old & MowedMark) == 0;
        p[k] = old == ObstacleColor ? ObstacleColor : marked;
    }
    mowedPixels_ += fresh;
    // Black pixels are still zero after the writes, so this pass can tell from the new words which
    // pixels were cut.
    if (counted_)
        for (k = 0; k < count; ++k)
            mowCounts_[i + k] += p[k] != ObstacleColor;
}

void LawnPicture::keepMowCounts()
{
    // A second call must not set the counts back to 1.
    if (counted_)
        return;
    mowCounts_.resize(pixels_.size());
    for (std::size_t i = 0; i < pixels_.size(); ++i)
        mowCounts_[i] = (pixels_[i] & MowedMark) != 0;
    counted_ = true;
}

long double LawnPicture::coverage() const
{
    return lawnPixels_ == 0 ? 0.0L
                            : static_cast<long double>(mowedPixels_) /
                                  static_cast<long double>(lawnPixels_);
}

LawnPicture::Rect LawnPicture::takeChanged()
{
    const long long left = std::max<long long>(changedLeft_, 0);
    const long long top = std::max<long long>(changedTop_, 0);
    const long long right = std::min<long long>(changedRight_, width_ - 1);
    const long long bottom = std::min<long long>(changedBottom_, height_ - 1);
    // Emptied before either return, so the next call reports only later changes. On a picture 10
    // wide, a change from column -3 to 4 comes back as left 0, width 5.
    changedLeft_ = changedTop_ = std::numeric_limits<long long>::max();
    changedRight_ = changedBottom_ = std::numeric_limits<long long>::min();
    if (left > right || top > bottom)
        return {0, 0, 0, 0};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left + 1),
            static_cast<int>(bottom - top + 1)};
}
