// The system's text for an errno value, safe from any thread.
#pragma once

#include <string>
#include <system_error>

namespace kestrale {

inline std::string sysErrorText(int error) { return std::generic_category().message(error); }

}  // namespace kestrale
