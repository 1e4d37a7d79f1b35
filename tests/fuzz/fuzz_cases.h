// The gateways the fuzz driver calls: their valid examples (to mutate), the
// error identifiers and messages they document besides <Gateway>:<reason>,
// and optional checks of a successful call's outputs.
#ifndef FUZZ_FUZZ_CASES_H
#define FUZZ_FUZZ_CASES_H

#include "host.h"

#include <functional>
#include <string>
#include <vector>

struct FuzzExample {
  int nlhs;
  std::vector<mexhost::Array> inputs;
};

struct FuzzTarget {
  std::string name;
  std::function<std::vector<FuzzExample>()> examples;
  std::vector<std::string> documentedIds;       // identifiers other than <name>:...
  std::vector<std::string> documentedMessages;  // message prefixes of errors without identifier
  // True for inputs that are valid but ask for so much work that no time
  // limit could tell them from a hang (a billion particles); they are skipped.
  std::function<bool(const std::vector<const mxArray *> &inputs)> tooCostly;
  // Returns "" when the outputs of a successful call are as documented.
  std::function<std::string(int nlhs, const std::vector<const mxArray *> &inputs,
                            const mexhost::CallResult &r)>
      check;
};

std::vector<FuzzTarget> fuzzTargets();

#endif
