/*
 * Measures the rows of a disc two, four or eight at a time with vector instructions, and picks at
 * run time a width the processor can execute. The three loops take the same steps: h squared for
 * each row, its root, the floors of h - x and h + x, a test that both are trustworthy, a clamp to
 * the lawn, and a store of left and right as pairs of ints. They share no state, and report
 * through their result whether the caller still has rows to settle by other means.
 */
#include "core/discrows.h"

#include <immintrin.h>

namespace {

// Floors of two doubles below 2^51 in magnitude, and in `sure` whether each
// lies more than `margin` from every whole number. (Adding and taking away
// 1.5 * 2^52 leaves the whole number nearest to a double: SSE2 has no
// rounding instruction.)
[[gnu::always_inline]] inline __m128d floorsClear(__m128d t, __m128d margin, __m128d& sure)
{
    // At this size a double has no bits left for a fraction, so the addition itself rounds to a
    // whole number and the subtraction is exact. Compiler options that let floating-point sums be
    // reordered would cancel the pair and break this.
    const __m128d magic = _mm_set1_pd(0x1.8p52);
    const __m128d nearest = _mm_sub_pd(_mm_add_pd(t, magic), magic);
    // From -0.5 to 0.5, and negative where the rounding went up: 2.75 gives nearest 3 and off
    // -0.25, so 1 is taken away below and the floor is 2.
    const __m128d off = _mm_sub_pd(t, nearest);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    // Narrows the caller's mask instead of replacing it, so a lane that failed an earlier test
    // stays failed.
    sure = _mm_and_pd(sure, _mm_cmpgt_pd(_mm_and_pd(off, magnitude), margin));
    return _mm_sub_pd(nearest,
                      _mm_and_pd(_mm_cmplt_pd(off, _mm_setzero_pd()), _mm_set1_pd(1)));
}

// The lanes, as bits, of a group of `lanes` rows that hold rows asked for,
// `left` of them asked for from the group's first on.
constexpr int validLanes(long long left, int lanes)
{
    // With 5 rows in groups of 4, the second group has left = 1 and the mask 0001: the other three
    // lanes are computed and stored but cannot make the result false.
    return left >= lanes ? (1 << lanes) - 1 : (1 << left) - 1;
}

// In every set: the left ends as floor(h - x) = -ceil(x - h), the right ends
// as floor(h + x), both within the lawn; a row left open gets Open as its
// left end.
bool measureSse2(const DiscRows& d, long long top, long long count, DiscSpan* out)
{
    const __m128d x = _mm_set1_pd(d.x);
    const __m128d y = _mm_set1_pd(d.y);
    const __m128d one = _mm_set1_pd(1);
    const __m128d margin = _mm_set1_pd(d.margin);
    const __m128d r2 = _mm_set1_pd(d.r2);
    const __m128d columns = _mm_set1_pd(d.width);
    const __m128d lastColumn = _mm_sub_pd(columns, one);
    const __m128d open = _mm_set1_pd(DiscRows::Open);
    // The first argument is the high lane, so row `top` sits in the low one and is stored first.
    __m128d j = _mm_set_pd(static_cast<double>(top + 1), static_cast<double>(top));
    int opened = 0;
    for (long long k = 0; k < count; k += 2, j = _mm_add_pd(j, _mm_set1_pd(2))) {
        const __m128d dy = _mm_sub_pd(j, y);
        const __m128d h2 = _mm_sub_pd(r2, _mm_mul_pd(dy, dy));
        // From h = 1/4 up, an error in h2 grows at most about twofold in the root; nearer to 0 it
        // grows without bound. Rows the disc misses have a negative h2, so they are left open too,
        // not written as empty.
        __m128d sure = _mm_cmpge_pd(h2, _mm_set1_pd(0.0625));
        // The clamp to 0 keeps the root of a negative h2 from being a NaN; such a lane is already
        // marked unsure.
        const __m128d h = _mm_sqrt_pd(_mm_max_pd(h2, _mm_setzero_pd()));
        // With x = 10.3 and h = 2.5, h - x is -7.8, its floor -8, and the left end 8; the right
        // end is floor(12.8) = 12. On a lawn 5 columns wide the clamps make that {5, 4}, an empty
        // span; a disc wholly to the left gives {0, -1}.
        __m128d left = _mm_min_pd(
            _mm_max_pd(_mm_sub_pd(_mm_setzero_pd(), floorsClear(_mm_sub_pd(h, x), margin, sure)),
                       _mm_setzero_pd()),
            columns);
        const __m128d right =
            _mm_max_pd(_mm_min_pd(floorsClear(_mm_add_pd(h, x), margin, sure), lastColumn),
                       _mm_set1_pd(-1));
        // Must follow both calls of floorsClear, since each may still clear lanes of `sure`. The
        // right end of an open row is stored as it came and means nothing.
        left = _mm_or_pd(_mm_and_pd(sure, left), _mm_andnot_pd(sure, open));
        // Interleaves to left, right, left, right, the layout of two DiscSpans. An odd count
        // writes one span past the end, within DiscRows::Slack.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_unpacklo_epi32(_mm_cvttpd_epi32(left), _mm_cvttpd_epi32(right)));
        opened |= ~_mm_movemask_pd(sure) & validLanes(count - k, 2);
    }
    return opened == 0;
}

// Compiled for AVX2 whatever the rest of the program is built for, so it may run only after
// DiscRows::measure has found the processor able.
[[gnu::target("avx2")]] bool measureAvx2(const DiscRows& d, long long top, long long count,
                                         DiscSpan* out)
{
    constexpr int Nearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    constexpr int Down = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
    const __m256d x = _mm256_set1_pd(d.x);
    const __m256d y = _mm256_set1_pd(d.y);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d margin = _mm256_set1_pd(d.margin);
    const __m256d r2 = _mm256_set1_pd(d.r2);
    const __m256d columns = _mm256_set1_pd(d.width);
    const __m256d lastColumn = _mm256_sub_pd(columns, _mm256_set1_pd(1));
    const __m256d none = _mm256_set1_pd(-1);
    const __m256d open = _mm256_set1_pd(DiscRows::Open);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const double first = static_cast<double>(top);
    __m256d j = _mm256_set_pd(first + 3, first + 2, first + 1, first);
    int opened = 0;
    for (long long k = 0; k < count; k += 4, j = _mm256_add_pd(j, _mm256_set1_pd(4))) {
        const __m256d dy = _mm256_sub_pd(j, y);
        const __m256d h2 = _mm256_sub_pd(r2, _mm256_mul_pd(dy, dy));
        const __m256d h = _mm256_sqrt_pd(_mm256_max_pd(h2, zero));
        const __m256d a = _mm256_sub_pd(h, x);
        const __m256d b = _mm256_add_pd(h, x);
        const __m256d offA = _mm256_and_pd(_mm256_sub_pd(a, _mm256_round_pd(a, Nearest)), magnitude);
        const __m256d offB = _mm256_and_pd(_mm256_sub_pd(b, _mm256_round_pd(b, Nearest)), magnitude);
        // The comparisons are ordered: a NaN fails them and leaves its row open.
        const __m256d sure = _mm256_and_pd(
            _mm256_cmp_pd(h2, _mm256_set1_pd(0.0625), _CMP_GE_OS),
            _mm256_and_pd(_mm256_cmp_pd(offA, margin, _CMP_GT_OS),
                          _mm256_cmp_pd(offB, margin, _CMP_GT_OS)));
        __m256d left = _mm256_min_pd(
            _mm256_max_pd(_mm256_sub_pd(zero, _mm256_round_pd(a, Down)), zero), columns);
        const __m256d right = _mm256_max_pd(_mm256_min_pd(_mm256_round_pd(b, Down), lastColumn), none);
        left = _mm256_blendv_pd(open, left, sure);
        const __m128i l = _mm256_cvttpd_epi32(left);
        const __m128i r = _mm256_cvttpd_epi32(right);
        // The low halves hold rows k and k + 1, the high halves k + 2 and k + 3; up to three spans
        // land beyond the count.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_unpacklo_epi32(l, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 2), _mm_unpackhi_epi32(l, r));
        opened |= ~_mm256_movemask_pd(sure) & validLanes(count - k, 4);
    }
    return opened == 0;
}

// (GCC 12's own AVX-512 header leaves the unused result lanes of its
// intrinsics "undefined", and warns of that where they are inlined.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
[[gnu::target("avx512f")]] bool measureAvx512(const DiscRows& d, long long top, long long count,
                                              DiscSpan* out)
{
    constexpr int Nearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    constexpr int Down = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
    const __m512d x = _mm512_set1_pd(d.x);
    const __m512d y = _mm512_set1_pd(d.y);
    const __m512d zero = _mm512_setzero_pd();
    const __m512d margin = _mm512_set1_pd(d.margin);
    const __m512d r2 = _mm512_set1_pd(d.r2);
    const __m512d quarter2 = _mm512_set1_pd(0.0625);
    const __m512d columns = _mm512_set1_pd(d.width);
    const __m512d lastColumn = _mm512_sub_pd(columns, _mm512_set1_pd(1));
    const __m512d none = _mm512_set1_pd(-1);
    const __m512d open = _mm512_set1_pd(DiscRows::Open);
    const double first = static_cast<double>(top);
    __m512d j = _mm512_add_pd(_mm512_set1_pd(first), _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0));
    int opened = 0;
    for (long long k = 0; k < count; k += 8, j = _mm512_add_pd(j, _mm512_set1_pd(8))) {
        const __m512d dy = _mm512_sub_pd(j, y);
        const __m512d h2 = _mm512_sub_pd(r2, _mm512_mul_pd(dy, dy));
        const __m512d h = _mm512_sqrt_pd(_mm512_max_pd(h2, zero));
        const __m512d a = _mm512_sub_pd(h, x);
        const __m512d b = _mm512_add_pd(h, x);
        const __m512d offA = _mm512_abs_pd(_mm512_sub_pd(a, _mm512_roundscale_pd(a, Nearest)));
        const __m512d offB = _mm512_abs_pd(_mm512_sub_pd(b, _mm512_roundscale_pd(b, Nearest)));
        __mmask8 sure = _mm512_cmp_pd_mask(h2, quarter2, _CMP_GE_OS);
        // Compares under the mask so far, so a bit survives only if all three tests pass.
        sure = _mm512_mask_cmp_pd_mask(sure, offA, margin, _CMP_GT_OS);
        sure = _mm512_mask_cmp_pd_mask(sure, offB, margin, _CMP_GT_OS);
        __m512d left = _mm512_min_pd(
            _mm512_max_pd(_mm512_sub_pd(zero, _mm512_roundscale_pd(a, Down)), zero), columns);
        const __m512d right =
            _mm512_max_pd(_mm512_min_pd(_mm512_roundscale_pd(b, Down), lastColumn), none);
        left = _mm512_mask_blend_pd(sure, open, left);
        const __m256i l = _mm512_cvttpd_epi32(left);
        const __m256i r = _mm512_cvttpd_epi32(right);
        const __m256i low = _mm256_unpacklo_epi32(l, r);  // rows 0, 1, 4, 5
        const __m256i high = _mm256_unpackhi_epi32(l, r); // rows 2, 3, 6, 7
        // The unpacking works within each 128-bit half, which leaves the rows out of order: 0x20
        // joins the two lower halves into rows 0 to 3, and 0x31 the upper ones into rows 4 to 7.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k + 4),
                            _mm256_permute2x128_si256(low, high, 0x31));
        opened |= ~static_cast<int>(sure) & validLanes(count - k, 8);
    }
    return opened == 0;
}
#pragma GCC diagnostic pop

} // namespace

DiscRows::Measure DiscRows::measure(Set set)
{
    // Fills in the processor data that __builtin_cpu_supports reads; repeating it does no harm.
    __builtin_cpu_init();
    switch (set) {
    case Set::Sse2:
        return measureSse2;
    case Set::Avx2:
        return __builtin_cpu_supports("avx2") ? measureAvx2 : nullptr;
    case Set::Avx512:
        return __builtin_cpu_supports("avx512f") ? measureAvx512 : nullptr;
    }
    return nullptr;
}

DiscRows::Set DiscRows::widest()
{
    // Tries the widest first and takes a non-null measure as proof of support. SSE2 needs no test,
    // so the set returned here has a measure.
    static const Set set = measure(Set::Avx512) ? Set::Avx512
                           : measure(Set::Avx2) ? Set::Avx2
                                                : Set::Sse2;
    return set;
}
