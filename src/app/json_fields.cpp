/*
 * Reads JSON members as C++ values only when their JSON type and range fit. member looks up the
 * key, and the typed readers check the JSON type. Numbers go through numberAsInt64, which treats
 * signed, unsigned and floating values separately.
 */
#include "app/json_fields.h"

#include <cmath>

namespace kestrale {

namespace {

// 2^63 is exact as a double; the range of int64_t is [-2^63, 2^63).
constexpr double kTwoTo63 = 9223372036854775808.0;

std::optional<int64_t> fromDouble(double d, bool dropFraction) {
  if (!std::isfinite(d)) return std::nullopt;
  const double whole = std::trunc(d);
  // With dropFraction false, 2.0 passes as 2 and 2.5 is refused.
  if (!dropFraction && whole != d) return std::nullopt;
  // The range is checked on the double before the cast, because converting an out-of-range double
  // to int64_t is undefined. -2^63 is accepted and 2^63 is refused, so 9.3e18 gives nullopt.
  if (whole < -kTwoTo63 || whole >= kTwoTo63) return std::nullopt;
  return static_cast<int64_t>(whole);
}

std::optional<int64_t> numberAsInt64(const json& value, bool dropFraction) {
  switch (value.type()) {
    case json::value_t::number_integer:
      return value.get<int64_t>();
    case json::value_t::number_unsigned: {
      const uint64_t u = value.get<uint64_t>();
      // Unsigned values above INT64_MAX, such as 2^63, do not fit.
      if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<int64_t>(u);
    }
    case json::value_t::number_float:
      return fromDouble(value.get<double>(), dropFraction);
    default:
      return std::nullopt;
  }
}

}  // namespace

const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> stringMember(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<bool> boolMember(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<int64_t> asInteger(const json& value) { return numberAsInt64(value, false); }
std::optional<int64_t> asTruncated(const json& value) { return numberAsInt64(value, true); }

std::optional<int64_t> integerMember(const json& object, const char* key) {
  const json* v = member(object, key);
  return v ? asInteger(*v) : std::nullopt;
}

std::optional<int64_t> truncatedMember(const json& object, const char* key) {
  const json* v = member(object, key);
  return v ? asTruncated(*v) : std::nullopt;
}

}  // namespace kestrale
