// narrowing: the one checked conversion of a count, size or index into the smaller integer type an
// interface record or signature holds it in.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

// v as To when To holds it exactly, else nothing; callers refuse the value with an error of
// their own rather than let it wrap.
template <typename To, typename From> constexpr std::optional<To> narrow_checked(From v) {
    static_assert(std::is_integral_v<To> && std::is_integral_v<From>, "integer counts only");
    if (!std::in_range<To>(v)) return std::nullopt;
    return static_cast<To>(v);
}
