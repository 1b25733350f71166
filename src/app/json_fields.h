// Type-checked reading of members of the web service's answer objects. A member
// that is missing, null or of a JSON type that does not fit reads as nullopt, so
// the caller leaves its field empty. Conversions never overflow: a number that is
// not finite or lies outside the signed 64-bit range does not fit an integer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/records.h"

namespace kestrale {

// The member `key` of `object`, or nullptr when `object` is not an object or lacks it.
const json* member(const json& object, const char* key);

std::optional<std::string> stringMember(const json& object, const char* key);
std::optional<bool> boolMember(const json& object, const char* key);
// A number without fraction within the 64-bit range.
std::optional<int64_t> integerMember(const json& object, const char* key);
// Any number within the 64-bit range, its fraction dropped (3.9 gives 3, -1.5 gives -1).
std::optional<int64_t> truncatedMember(const json& object, const char* key);

// The same rules for a value already in hand.
std::optional<int64_t> asInteger(const json& value);
std::optional<int64_t> asTruncated(const json& value);

}  // namespace kestrale
