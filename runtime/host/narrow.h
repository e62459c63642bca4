// narrowing: the conversions of a count, size, index or field into the smaller integer
// type an interface record or signature holds it in; no other code narrows into such a type.
#pragma once

#include <limits>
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

// v as To, saturated at To's bounds: for a count already limited by its caller, or one where
// taking the first To-many is the documented answer.
template <typename To, typename From> constexpr To narrow_clamped(From v) {
    static_assert(std::is_integral_v<To> && std::is_integral_v<From>, "integer counts only");
    if (std::cmp_less(v, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    if (std::cmp_greater(v, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    return static_cast<To>(v);
}

// The low bits of v as To: for a field a file format or an interface defines as that many bits
// (the halves of an old font number, coordinates of the old text form), where wrapping is the
// meaning rather than a fault.
template <typename To, typename From> constexpr To narrow_wrapped(From v) {
    static_assert(std::is_integral_v<To> && std::is_integral_v<From>, "integer fields only");
    return static_cast<To>(static_cast<std::make_unsigned_t<To>>(v));
}
