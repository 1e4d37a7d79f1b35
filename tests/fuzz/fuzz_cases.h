// The gateways the fuzz driver calls: their valid examples (to mutate), the
// bound on the work of the inputs they are given, and optional checks of a
// successful call's outputs.  The errors each may raise besides
// <Gateway>:<reason> are in tests/catalogue/documented_errors.tsv.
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
  // Required: true for inputs that are valid but ask for so much work that no
  // time limit could tell them from a hang (a billion particles); they are
  // skipped.  The driver's arrays are small (at most 11 x 11 x 3, cells of at
  // most 3 x 3), so the bound concerns the counts a gateway takes as values.
  std::function<bool(const std::vector<const mxArray *> &inputs)> tooCostly;
  // Run once before the gateway's first call (a stand-in for a host function).
  std::function<void()> prepare;
  // Returns "" when the outputs of a successful call are as documented.
  std::function<std::string(int nlhs, const std::vector<const mxArray *> &inputs,
                            const mexhost::CallResult &r)>
      check;
};

std::vector<FuzzTarget> fuzzTargets();

#endif
