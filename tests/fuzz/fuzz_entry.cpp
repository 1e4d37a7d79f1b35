#include "fuzz_entry.h"

#include "fuzz_cases.h"
#include "fuzz_inputs.h"
#include "host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

using namespace mexhost;

namespace fuzz {
namespace {

// Every call may hold this much working memory at most: a gateway that
// admits its working set refuses more with <Gateway>:outOfMemory, so the
// fuzzer's own memory limit is never what ends a valid large request.
constexpr uint64_t kMemoryCap = uint64_t(512) << 20;

struct Selected {
  std::vector<FuzzTarget> targets;
  std::map<std::string, Documented> documented;
  const FuzzTarget *target = nullptr;
  std::unique_ptr<Plugin> plugin;
  std::vector<FuzzExample> examples;
  const char *outcome = "";
};

Selected &selected() {
  static Selected *s = [] {
    auto *n = new Selected;
    n->targets = fuzzTargets();
    n->documented = documentedErrors();
    return n;
  }();
  return *s;
}

}  // namespace

std::vector<std::string> targetNames() {
  std::vector<std::string> names;
  for (const auto &t : selected().targets) names.push_back(t.name);
  return names;
}

bool selectGateway(const std::string &name) {
  Selected &s = selected();
  s.target = nullptr;
  s.plugin.reset();
  for (const auto &t : s.targets)
    if (t.name == name) s.target = &t;
  if (!s.target) {
    std::fprintf(stderr, "fuzz: no target %s\n", name.c_str());
    return false;
  }
  try {
    s.plugin.reset(new Plugin(name));
  } catch (const std::exception &e) {
    std::fprintf(stderr, "fuzz: %s\n", e.what());
    s.target = nullptr;
    return false;
  }
  if (s.target->prepare) s.target->prepare();
  s.examples = s.target->examples();
  return true;
}

const char *lastOutcome() { return selected().outcome; }

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  std::string name;
  if (const char *env = std::getenv("FUZZ_GATEWAY")) name = env;
  int kept = 0;
  for (int k = 0; k < *argc; ++k) {
    const char *a = (*argv)[k];
    if (std::strncmp(a, "-gateway=", 9) == 0) name = a + 9;
    else (*argv)[kept++] = (*argv)[k];
  }
  *argc = kept;
  (*argv)[kept] = nullptr;
  if (name.empty()) {
    std::fprintf(stderr, "fuzz: name the gateway with -gateway=NAME or FUZZ_GATEWAY\n");
    std::exit(2);
  }
  // Kept for the processes libFuzzer starts itself (merge, fork), which get
  // the arguments without the flag.
  setenv("FUZZ_GATEWAY", name.c_str(), 1);
  if (!fuzz::selectGateway(name)) std::exit(2);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Selected &s = fuzz::selected();
  if (!s.target) {
    std::fprintf(stderr, "fuzz: no gateway selected\n");
    std::abort();
  }
  fuzz::ByteChoices choices(data, size);
  fuzz::Input in = fuzz::makeInput(*s.target, s.examples, choices);
  if (s.target->tooCostly(in.raw)) {
    s.outcome = "skipped";
    return -1;  // keeps libFuzzer from adding it to the corpus
  }
  CallOptions options;
  options.memoryCap = fuzz::kMemoryCap;
  CallResult r = s.plugin->call(in.nlhs, in.raw, options);
  s.outcome = r.failed ? "error" : "result";
  std::string problem = fuzz::judge(*s.target, s.documented[s.target->name], in.nlhs, in.raw, r);
  if (!problem.empty()) {
    std::fprintf(stderr, "fuzz: %s: %s\n  in: %s\n", s.target->name.c_str(), problem.c_str(), in.text.c_str());
    std::fflush(stderr);
    std::abort();
  }
  return 0;
}
