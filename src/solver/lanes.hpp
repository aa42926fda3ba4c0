// The sum of the eight lanes of an AVX-512 accumulator, added in lane order: the fast sums of
// squared corrections that the pressure and momentum kernels decide their stop from.
#pragma once

#include <immintrin.h>

namespace viruraz {

__attribute__((target("avx512f"), always_inline)) inline double lane_sum(__m512d acc) {
    alignas(64) double lanes[8];
    _mm512_store_pd(lanes, acc);
    double S = 0;
    for (const double l : lanes)
        S = S + l;
    return S;
}

} // namespace viruraz
