// Lets a typed test call either twin of a routine by argument type: T::Fn(args) picks the
// float twin when any pointer argument points to float.
#pragma once

#include "foundation/approximation/tamsel100.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

namespace twins
{

template <class A>
using Base = std::remove_cv_t<std::remove_pointer_t<std::remove_cv_t<std::remove_pointer_t<A>>>>;
template <class... A> constexpr bool kFloat = (std::is_same_v<Base<A>, float> || ...);

#define TWIN(fn)                                                                                   \
    template <class... A> auto fn(A... a)                                                          \
    {                                                                                              \
        if constexpr (twins::kFloat<A...>)                                                         \
            return fn##f(a...);                                                                    \
        else                                                                                       \
            return fn##d(a...);                                                                    \
    }

// A dense column-pointer matrix owning its storage.
template <class R> struct Mat {
    int m, n;
    std::vector<R> data;
    std::vector<R*> cols;
    Mat(int rows, int ncols, int spare = 0)
        : m(rows), n(ncols), data(static_cast<std::size_t>(rows) * (ncols + spare)),
          cols(static_cast<std::size_t>(ncols + spare))
    {
        for (int j = 0; j < ncols + spare; ++j)
            cols[j] = data.data() + static_cast<std::size_t>(j) * rows;
    }
    R& operator()(int i, int j) { return cols[j][i]; }
    R** p() { return cols.data(); }
};

// Tolerance of each twin for results that should be exact in exact arithmetic.
template <class R> constexpr double kTight = std::is_same_v<R, float> ? 2e-4 : 1e-9;

using Types = ::testing::Types<float, double>;

} // namespace twins
