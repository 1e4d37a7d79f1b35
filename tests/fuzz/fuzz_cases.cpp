#include "fuzz_cases.h"

#include <cstdio>
#include <utility>

using namespace mexhost;

namespace {

template <class... A>
FuzzExample example(int nlhs, A &&...inputs) {
  FuzzExample e{nlhs, {}};
  (e.inputs.push_back(std::forward<A>(inputs)), ...);
  return e;
}

// A call with the wrong input count must return without outputs.
std::string silentOnWrongCount(size_t expected, const std::vector<const mxArray *> &in, const CallResult &r) {
  if (in.size() == expected) return "";
  for (const auto &o : r.outputs)
    if (o) return "returned an output on a wrong input count";
  if (!r.printed.empty()) return "printed on a wrong input count";
  return "";
}

FuzzTarget fitnessDynamics() {
  FuzzTarget t;
  t.name = "FitnessDynamics";
  t.examples = [] {
    std::vector<FuzzExample> v;
    v.push_back(example(2, doubleMatrix(3, 3, {1, 2, 1, 2, 3, 3, 1, 1, 1}), rowVector({3, 1e-6})));
    v.push_back(example(1, doubleMatrix(2, 3, {1, 2, 2, 3, 1, 1}), rowVector({3, 0.01})));
    v.push_back(example(2, doubleMatrix(0, 0), rowVector({4, 0.1})));
    return v;
  };
  t.check = [](int, const std::vector<const mxArray *> &in, const CallResult &r) -> std::string {
    std::string s = silentOnWrongCount(2, in, r);
    if (!s.empty() || in.size() != 2) return s;
    if (!r.outputs[0] || mxGetN(r.outputs[0].get()) != 1) return "weights missing or not a column";
    return "";
  };
  return t;
}

}  // namespace

std::vector<FuzzTarget> fuzzTargets() {
  std::vector<FuzzTarget> targets;
  targets.push_back(fitnessDynamics());
  return targets;
}
