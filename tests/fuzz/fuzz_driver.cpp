// Calls every gateway's mexhost plug-in with random and mutated inputs and
// checks the outcome rules: no sanitizer report (the process dies on one), no
// hang (a watchdog ends the run), no mxMalloc scratch left after a normal
// return, no store into an output slot the host did not provide, no input
// changed, no C++ exception escaping, and every error carrying the gateway's
// own identifier or one of its documented ones.
//
// Each gateway gets an equal slice of the run in a process of its own, so a
// crash, a hang or a sanitizer report ends that slice only; input k of a
// gateway is drawn from (seed, gateway, k) alone, so a failure prints the one
// command that replays it.
//
// Usage: fuzz_driver SECONDS [SEED] [GATEWAY...]
//        fuzz_driver --replay GATEWAY SEED INDEX
//        fuzz_driver --list           (the gateways it has targets for)
#include "host.h"

#include "fuzz_cases.h"
#include "fuzz_inputs.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <new>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>

using namespace mexhost;

namespace {

unsigned callLimitSeconds = 20;

// What the parent learns of a gateway's slice, kept in memory shared with the
// child so that it survives the child's death.
struct SliceReport {
  long runs, skipped, results, errors;
  int failures;
  long index;               // the input being called, -1 between calls
  char current[4096];       // its description and replay command
};
SliceReport *report = nullptr;

extern "C" void onTimeout(int) {
  const char msg[] = "\nfuzz: a call did not end within its limit: ";
  ssize_t ignored = write(2, msg, sizeof msg - 1);
  ignored = write(2, report->current, strnlen(report->current, sizeof report->current));
  ignored = write(2, "\n", 1);
  (void)ignored;
  _exit(3);
}

extern "C" void onDeath() {
  std::fprintf(stderr, "\nfuzz: the process died in: %s\n", report->current);
}

// Input k of a gateway depends on the seed, the gateway's name and k only.
uint64_t inputSeed(uint64_t seed, const std::string &name, uint64_t k) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  uint64_t x = seed ^ h ^ (k * 0x9e3779b97f4a7c15ull);
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Input `index` of a run of gateway `t` with `seed`: the one place that makes
// it, so a replay gets exactly what the run called.
fuzz::Input inputAt(const FuzzTarget &t, const std::vector<FuzzExample> &examples, uint64_t seed, long index) {
  fuzz::RandomChoices choices(inputSeed(seed, t.name, static_cast<uint64_t>(index)));
  return fuzz::makeInput(t, examples, choices);
}

std::string replayCommand(const std::string &name, uint64_t seed, long k) {
  const char *prefix = std::getenv("FUZZ_REPLAY_COMMAND");
  return std::string(prefix && *prefix ? prefix : "fuzz_driver --replay") + " " + name + " " +
         std::to_string(seed) + " " + std::to_string(k);
}

// Calls the gateway with its inputs 0, 1, 2, ... until `seconds` have passed,
// filling *report as it goes.
void runSlice(const FuzzTarget &t, const fuzz::Documented &doc, uint64_t seed, double seconds) {
  Plugin plugin(t.name);
  if (t.prepare) t.prepare();
  auto examples = t.examples();
  double slowest = 0;
  std::string slowestCase;
  auto start = std::chrono::steady_clock::now();
  for (long k = 0; std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds; ++k) {
    fuzz::Input in = inputAt(t, examples, seed, k);
    const std::vector<const mxArray *> &raw = in.raw;
    const std::string &text = in.text;
    if (t.tooCostly(raw)) {
      ++report->skipped;
      continue;
    }
    std::string replay = replayCommand(t.name, seed, k);
    std::snprintf(report->current, sizeof report->current, "%s\n  replay: %s", text.substr(0, 3000).c_str(),
                  replay.c_str());
    report->index = k;
    alarm(callLimitSeconds);
    auto callStart = std::chrono::steady_clock::now();
    CallResult r = plugin.call(in.nlhs, raw);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - callStart).count();
    alarm(0);
    report->index = -1;
    if (took > slowest) {
      slowest = took;
      slowestCase = text;
    }
    ++report->runs;
    ++(r.failed ? report->errors : report->results);
    std::string problem = fuzz::judge(t, doc, in.nlhs, raw, r);
    if (!problem.empty()) {
      if (report->failures < 5)
        std::fprintf(stderr, "fuzz: %s: %s\n  in: %s\n  replay: %s\n", t.name.c_str(), problem.c_str(),
                     text.c_str(), replay.c_str());
      ++report->failures;
    }
  }
  if (std::getenv("FUZZ_SLOWEST"))
    std::printf("  slowest call %.3f s: %s\n", slowest, slowestCase.substr(0, 300).c_str());
  std::fflush(stdout);
}

// Generates input `index` of the gateway exactly as a run with `seed` does,
// calls it once and says what happened.
int replay(const FuzzTarget &t, const fuzz::Documented &doc, uint64_t seed, long index) {
  Plugin plugin(t.name);
  if (t.prepare) t.prepare();
  auto examples = t.examples();
  fuzz::Input in = inputAt(t, examples, seed, index);
  const std::vector<const mxArray *> &raw = in.raw;
  const std::string &text = in.text;
  std::printf("input %ld: %s\n", index, text.c_str());
  if (t.tooCostly(raw)) std::printf("(a run skips this input as too costly)\n");
  std::fflush(stdout);
  std::snprintf(report->current, sizeof report->current, "%s", text.substr(0, 4000).c_str());
  CallResult r = plugin.call(in.nlhs, raw);
  if (r.failed) std::printf("error '%s': %s\n", r.id.c_str(), r.message.c_str());
  else std::printf("returned\n");
  std::string problem = fuzz::judge(t, doc, in.nlhs, raw, r);
  std::printf("%s\n", problem.empty() ? "no failure" : ("failure: " + problem).c_str());
  return problem.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  signal(SIGALRM, onTimeout);
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(onDeath);
#endif
  report = static_cast<SliceReport *>(
      mmap(nullptr, sizeof(SliceReport), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (report == MAP_FAILED) return 2;
  std::vector<FuzzTarget> targets = fuzzTargets();
  for (const auto &t : targets)
    if (!t.tooCostly) {
      std::fprintf(stderr, "fuzz: the target %s states no cost bound (tooCostly)\n", t.name.c_str());
      return 2;
    }
  std::map<std::string, fuzz::Documented> documented = fuzz::documentedErrors();

  if (argc > 1 && std::string(argv[1]) == "--list") {
    for (const auto &t : targets) std::printf("%s\n", t.name.c_str());
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "--replay") {
    if (argc != 5) {
      std::fprintf(stderr, "usage: fuzz_driver --replay GATEWAY SEED INDEX\n");
      return 2;
    }
    for (const auto &t : targets)
      if (t.name == argv[2]) return replay(t, documented[t.name], std::strtoull(argv[3], nullptr, 10), std::atol(argv[4]));
    std::fprintf(stderr, "fuzz: no target %s\n", argv[2]);
    return 2;
  }

  double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  std::vector<std::string> only(argv + std::min(argc, 3), argv + argc);
  std::vector<const FuzzTarget *> chosen;
  for (auto &t : targets)
    if (only.empty() || std::find(only.begin(), only.end(), t.name) != only.end()) chosen.push_back(&t);
  if (chosen.empty()) {
    std::fprintf(stderr, "fuzz: no such gateway\n");
    return 2;
  }
  int totalFailures = 0;
  long totalRuns = 0;
  double perTarget = seconds / static_cast<double>(chosen.size());
  for (const FuzzTarget *t : chosen) {
    std::memset(report, 0, sizeof *report);
    report->index = -1;
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
      try {
        runSlice(*t, documented[t->name], seed, perTarget);
      } catch (const std::exception &e) {  // the plug-in could not be loaded
        std::fprintf(stderr, "fuzz: %s: %s\n", t->name.c_str(), e.what());
        std::fflush(stderr);
        _exit(4);
      }
      std::exit(0);  // through exit, so the leak check runs on the slice
    }
    // The slice's deadline: its share, the last call's limit, and time to exit.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration<double>(perTarget + callLimitSeconds + 30);
    int status = 0;
    bool overdue = false;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        overdue = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int failures = report->failures;
    std::string ending;
    if (overdue) ending = "its slice did not end";
    else if (WIFSIGNALED(status)) ending = "its process died of signal " + std::to_string(WTERMSIG(status));
    else if (WEXITSTATUS(status) == 3) ending = "a call did not end within " + std::to_string(callLimitSeconds) + " s";
    else if (WEXITSTATUS(status) == 4) ending = "the plug-in could not be loaded";
    else if (WEXITSTATUS(status) != 0) ending = "its process ended with status " + std::to_string(WEXITSTATUS(status));
    if (!ending.empty()) {
      ++failures;
      std::fprintf(stderr, "fuzz: %s: %s%s%s\n", t->name.c_str(), ending.c_str(),
                   report->index >= 0 ? ", in: " : "", report->index >= 0 ? report->current : "");
    }
    std::printf("fuzz       %-28s %8ld inputs (%ld results, %ld errors, %ld skipped as too costly), %d failures\n",
                t->name.c_str(), report->runs, report->results, report->errors, report->skipped, failures);
    std::fflush(stdout);
    totalFailures += failures;
    totalRuns += report->runs;
  }
  std::printf("fuzz total: %ld inputs, %d failures\n", totalRuns, totalFailures);
  return totalFailures == 0 ? 0 : 1;
}
