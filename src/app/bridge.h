// The bridge's method table: exactly the 23 operations of App, each with its
// argument signature and its failure form. The host parses a call, hands it to
// dispatch() on a worker thread and sends back what dispatch() answers.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace kestrale {

enum class ArgType { String, Integer };

struct Operation {
  std::string name;
  std::vector<ArgType> args;
  bool hasAnswer;  // false: the page's promise settles with no value
  json failure;    // the answer when the operation fails unexpectedly
  std::function<json(App&, const json& args)> run;  // args already checked
};

// The table, in name order.
const std::vector<Operation>& operations();
const Operation* findOperation(std::string_view name);

struct CallOutcome {
  bool refused = false;
  std::string refusal;  // why the call was refused; nothing ran
  json value;           // the answer (null for the operations without one)
};

// Checks the arguments against the signature and runs the operation. Never throws:
// an unknown name or arguments that do not fit are refused without running
// anything; any failure inside the operation becomes its failure form.
CallOutcome dispatch(App& app, std::string_view name, const json& args);

// Serialises for the page. Text that is not valid UTF-8 (a Linux file name, an OS
// message) is replaced, never fatal.
std::string toWire(const json& value);

}  // namespace kestrale
