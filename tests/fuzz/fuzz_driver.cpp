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

// Global operator new on malloc, so that a request the allocator refuses
// throws std::bad_alloc as it does in a release build inside Octave.  (The
// sanitizer's own operator new ends the process instead, which would hide the
// gateways' out-of-memory paths.)  Large requests are refused through
// ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=...
void *operator new(size_t n) {
  if (void *p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void *operator new[](size_t n) { return operator new(n); }
void *operator new(size_t n, const std::nothrow_t &) noexcept { return std::malloc(n ? n : 1); }
void *operator new[](size_t n, const std::nothrow_t &) noexcept { return std::malloc(n ? n : 1); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }

namespace {

std::mt19937_64 rng;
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

double pick(std::initializer_list<double> values) {
  auto it = values.begin();
  std::advance(it, rng() % values.size());
  return *it;
}

// A value drawn to hit conversions and checks: indices in and out of range,
// fractions, negatives, huge values, NaN and infinities.
double wildValue() {
  switch (rng() % 8) {
    case 0: return static_cast<double>(rng() % 5);
    case 1: return static_cast<double>(static_cast<int>(rng() % 41) - 20);
    case 2: return std::uniform_real_distribution<double>(-3, 3)(rng);
    case 3: return pick({NAN, INFINITY, -INFINITY, -0.0});
    case 4: return pick({2147483647.0, 2147483648.0, -2147483649.0, 1e10, 1e300, -1e300, 4294967296.0});
    case 5: return pick({0.5, 1.5, 2.9, -0.5, 1e-300});
    default: return static_cast<double>(rng() % 100);
  }
}

size_t wildDim() {
  switch (rng() % 10) {
    case 0: return 0;
    case 1: case 2: case 3: return 1;
    case 4: case 5: return 2 + rng() % 3;
    case 6: return 3;
    default: return rng() % 12;
  }
}

const mxClassID kClasses[] = {mxDOUBLE_CLASS, mxSINGLE_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS,
                              mxINT8_CLASS,   mxUINT8_CLASS,  mxINT16_CLASS,   mxUINT16_CLASS,
                              mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS,   mxUINT64_CLASS};

void fillNumeric(mxArray *a) {
  size_t n = mxGetNumberOfElements(a);
  mxClassID c = mxGetClassID(a);
  char *p = static_cast<char *>(mxGetData(a));
  for (size_t k = 0; k < n; ++k) {
    double v = wildValue();
    switch (c) {
      case mxDOUBLE_CLASS: reinterpret_cast<double *>(p)[k] = v; break;
      case mxSINGLE_CLASS: reinterpret_cast<float *>(p)[k] = static_cast<float>(v); break;
      case mxLOGICAL_CLASS: reinterpret_cast<mxLogical *>(p)[k] = (rng() & 1) != 0; break;
      case mxCHAR_CLASS: reinterpret_cast<mxChar *>(p)[k] = static_cast<mxChar>(32 + rng() % 90); break;
      case mxINT8_CLASS: reinterpret_cast<int8_t *>(p)[k] = static_cast<int8_t>(rng()); break;
      case mxUINT8_CLASS: reinterpret_cast<uint8_t *>(p)[k] = static_cast<uint8_t>(rng()); break;
      case mxINT16_CLASS: reinterpret_cast<int16_t *>(p)[k] = static_cast<int16_t>(rng() % 7 - 2); break;
      case mxUINT16_CLASS: reinterpret_cast<uint16_t *>(p)[k] = static_cast<uint16_t>(rng()); break;
      case mxINT32_CLASS:
        reinterpret_cast<int32_t *>(p)[k] =
            rng() % 3 ? static_cast<int32_t>(rng() % 8) - 2 : static_cast<int32_t>(rng());
        break;
      case mxUINT32_CLASS: reinterpret_cast<uint32_t *>(p)[k] = static_cast<uint32_t>(rng() % 10); break;
      case mxINT64_CLASS: reinterpret_cast<int64_t *>(p)[k] = static_cast<int64_t>(rng()); break;
      case mxUINT64_CLASS: reinterpret_cast<uint64_t *>(p)[k] = rng(); break;
      default: break;
    }
  }
  if (double *pi = mxIsDouble(a) ? mxGetPi(a) : nullptr)
    for (size_t k = 0; k < n; ++k) pi[k] = wildValue();
}

Array randomArray(int depth = 0);

Array randomSparse() {
  size_t m = wildDim(), n = wildDim();
  std::vector<Triplet> t;
  if (m && n)
    for (size_t k = rng() % 8; k > 0; --k) t.push_back({rng() % m, rng() % n, wildValue(), wildValue()});
  return sparseMatrix(m, n, t, rng() % 4 == 0, rng() % 3);
}

Array randomArray(int depth) {
  switch (rng() % 12) {
    case 0:
      if (depth < 2) {
        size_t m = wildDim() % 4, n = wildDim() % 4;
        std::vector<Array> items;
        for (size_t k = 0; k < m * n; ++k) items.push_back(rng() % 5 ? randomArray(depth + 1) : Array());
        return cellMatrix(m, n, std::move(items));
      }
      return doubleScalar(wildValue());
    case 1: return randomSparse();
    case 2: {
      std::vector<size_t> dims = {wildDim(), wildDim(), 1 + rng() % 3};
      Array a = numericArray(kClasses[rng() % 12], dims);
      fillNumeric(a.get());
      return a;
    }
    case 3: case 4: {
      Array a = numericArray(kClasses[rng() % 12], {wildDim(), wildDim()});
      fillNumeric(a.get());
      return a;
    }
    case 5: {
      Array a = numericArray(mxDOUBLE_CLASS, {wildDim(), wildDim()}, true);
      fillNumeric(a.get());
      return a;
    }
    default: {
      Array a = numericArray(mxDOUBLE_CLASS, {wildDim(), 1 + rng() % 4});
      fillNumeric(a.get());
      return a;
    }
  }
}

// Changes one element, the class, the shape or the size of a valid input.
Array mutate(const mxArray *a) {
  switch (rng() % 6) {
    case 0: return randomArray();
    case 1: {
      if (mxIsCell(a) && mxGetNumberOfElements(a) > 0) {
        Array b = duplicate(a);
        size_t k = rng() % mxGetNumberOfElements(a);
        mxArray *item = mxGetCell(b.get(), k);
        mxSetCell(b.get(), k, rng() % 4 ? mutate(item ? item : b.get()).release() : nullptr);
        if (item) mxDestroyArray(item);
        return b;
      }
      Array b = duplicate(a);
      if (!mxIsSparse(b.get()) && !mxIsCell(b.get()) && mxGetNumberOfElements(b.get()) > 0) {
        size_t k = rng() % mxGetNumberOfElements(b.get());
        if (mxIsDouble(b.get()))
          mxGetPr(b.get())[k] = wildValue();
        else if (mxIsInt32(b.get()))
          static_cast<int32_t *>(mxGetData(b.get()))[k] =
              rng() % 2 ? static_cast<int32_t>(rng()) : static_cast<int32_t>(rng() % 7) - 3;
      }
      return b;
    }
    case 2: {  // same values, another class
      std::vector<size_t> dims(mxGetDimensions(a), mxGetDimensions(a) + mxGetNumberOfDimensions(a));
      if (mxIsCell(a) || mxIsSparse(a)) return randomArray();
      Array b = numericArray(kClasses[rng() % 12], dims);
      fillNumeric(b.get());
      return b;
    }
    case 3: {  // transposed shape
      if (mxIsCell(a) || mxIsSparse(a)) return duplicate(a);
      Array b = duplicate(a);
      Array c = numericArray(mxGetClassID(a), {mxGetN(a), mxGetM(a)}, mxIsComplex(a));
      std::memcpy(mxGetData(c.get()), mxGetData(b.get()), mxGetNumberOfElements(a) * mxGetElementSize(a));
      return c;
    }
    case 4: {  // one row or column fewer or more
      if (mxIsCell(a) || mxIsSparse(a) || !mxIsDouble(a)) return randomArray();
      size_t m = mxGetM(a), n = mxGetN(a);
      if (rng() & 1) m = rng() & 1 ? m + 1 : (m ? m - 1 : 0);
      else n = rng() & 1 ? n + 1 : (n ? n - 1 : 0);
      Array c = doubleMatrix(m, n);
      const double *src = mxGetPr(a);
      for (size_t j = 0; j < n && j < mxGetN(a); ++j)
        for (size_t i = 0; i < m && i < mxGetM(a); ++i) mxGetPr(c.get())[i + j * m] = src[i + j * mxGetM(a)];
      for (size_t k = 0; k < m * n; ++k)
        if (rng() % 4 == 0) mxGetPr(c.get())[k] = wildValue();
      return c;
    }
    default: return doubleMatrix(0, 0);
  }
}

std::string describe(const mxArray *a) {
  if (!a) return "null";
  std::string s = std::string(mxGetClassName(a)) + (mxIsSparse(a) ? " sparse" : "") + (mxIsComplex(a) ? " complex" : "");
  s += " ";
  for (size_t d = 0; d < mxGetNumberOfDimensions(a); ++d) s += (d ? "x" : "") + std::to_string(mxGetDimensions(a)[d]);
  if (mxIsDouble(a) && !mxIsSparse(a) && mxGetNumberOfElements(a) <= 12) {
    s += " [";
    for (size_t k = 0; k < mxGetNumberOfElements(a); ++k) s += (k ? " " : "") + std::to_string(mxGetPr(a)[k]);
    s += "]";
  }
  if (mxIsInt32(a) && mxGetNumberOfElements(a) <= 12) {
    s += " [";
    for (size_t k = 0; k < mxGetNumberOfElements(a); ++k)
      s += (k ? " " : "") + std::to_string(static_cast<const int32_t *>(mxGetData(a))[k]);
    s += "]";
  }
  if (mxIsCell(a)) {
    s += " {";
    for (size_t k = 0; k < mxGetNumberOfElements(a) && k < 6; ++k) s += (k ? "; " : "") + describe(mxGetCell(a, k));
    s += "}";
  }
  return s;
}

// The identifiers and message starts each gateway may raise besides
// <Gateway>:<reason>, from tests/catalogue/documented_errors.tsv.
struct Documented {
  std::vector<std::string> ids, messages;
};
std::map<std::string, Documented> documentedErrors() {
  std::map<std::string, Documented> d;
  std::ifstream in(FUZZ_DOCUMENTED_ERRORS);
  if (!in) {
    std::fprintf(stderr, "fuzz: cannot read %s\n", FUZZ_DOCUMENTED_ERRORS);
    std::exit(2);
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    std::string kind = line.substr(a + 1, b - a - 1), text = line.substr(b + 1);
    (kind == "id" ? d[line.substr(0, a)].ids : d[line.substr(0, a)].messages).push_back(text);
  }
  return d;
}

bool allowedError(const std::string &name, const Documented &doc, const CallResult &r) {
  std::string prefix = name + ":";
  if (r.id.compare(0, prefix.size(), prefix) == 0) return true;
  for (const auto &id : doc.ids)
    if (r.id == id) return true;
  if (r.id.empty())
    for (const auto &m : doc.messages)
      if (r.message.compare(0, m.size(), m) == 0) return true;
  return false;
}

struct Input {
  int nlhs;
  std::vector<Array> arrays;
  std::vector<const mxArray *> raw;  // the arrays, as the call takes them
  std::string text;                  // the gateway, nlhs and every array, for reports
};

// One input set, from the current state of rng: a valid example, a mutation
// of one, or random arrays.
Input generate(const std::vector<FuzzExample> &examples) {
  Input in;
  int mode = static_cast<int>(rng() % 10);
  const FuzzExample &ex = examples[rng() % examples.size()];
  in.nlhs = mode < 2 ? ex.nlhs : static_cast<int>(rng() % 11);
  if (mode < 8) {
    for (const Array &a : ex.inputs) in.arrays.push_back(duplicate(a.get()));
    if (mode >= 2) {
      int changes = 1 + static_cast<int>(rng() % 2);
      for (int c = 0; c < changes && !in.arrays.empty(); ++c) {
        size_t k = rng() % in.arrays.size();
        in.arrays[k] = mutate(in.arrays[k].get());
      }
      if (rng() % 8 == 0) in.arrays.push_back(randomArray());
      if (rng() % 8 == 0 && !in.arrays.empty()) in.arrays.pop_back();
    }
  } else {
    for (size_t k = rng() % 11; k > 0; --k) in.arrays.push_back(randomArray());
  }
  return in;
}

// Input `index` of a run of gateway `t` with `seed`: the one place that makes
// it, so a replay gets exactly what the run called.
Input inputAt(const FuzzTarget &t, const std::vector<FuzzExample> &examples, uint64_t seed, long index) {
  rng.seed(inputSeed(seed, t.name, static_cast<uint64_t>(index)));
  Input in = generate(examples);
  in.text = t.name + " nlhs=" + std::to_string(in.nlhs);
  for (auto &a : in.arrays) {
    in.raw.push_back(a.get());
    in.text += " | " + describe(a.get());
  }
  return in;
}

// What is wrong with the outcome of a call ("" when nothing is).
std::string judge(const FuzzTarget &t, const Documented &doc, int nlhs, const std::vector<const mxArray *> &raw,
                  const CallResult &r) {
  if (r.escaped) return "a C++ exception escaped: " + r.escapedWhat;
  if (r.wroteBeyondSlots) return "stored into an output slot the host did not provide";
  if (r.inputsChanged) return "changed an input";
  if (!r.failed && r.scratchLeft) return "left mxMalloc scratch";
  if (r.failed && !allowedError(t.name, doc, r)) return "error with identifier '" + r.id + "': " + r.message;
  if (!r.failed && t.check) return t.check(nlhs, raw, r);
  return "";
}

std::string replayCommand(const std::string &name, uint64_t seed, long k) {
  const char *prefix = std::getenv("FUZZ_REPLAY_COMMAND");
  return std::string(prefix && *prefix ? prefix : "fuzz_driver --replay") + " " + name + " " +
         std::to_string(seed) + " " + std::to_string(k);
}

// Calls the gateway with its inputs 0, 1, 2, ... until `seconds` have passed,
// filling *report as it goes.
void runSlice(const FuzzTarget &t, const Documented &doc, uint64_t seed, double seconds) {
  Plugin plugin(t.name);
  if (t.prepare) t.prepare();
  auto examples = t.examples();
  double slowest = 0;
  std::string slowestCase;
  auto start = std::chrono::steady_clock::now();
  for (long k = 0; std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds; ++k) {
    Input in = inputAt(t, examples, seed, k);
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
    std::string problem = judge(t, doc, in.nlhs, raw, r);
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
int replay(const FuzzTarget &t, const Documented &doc, uint64_t seed, long index) {
  Plugin plugin(t.name);
  if (t.prepare) t.prepare();
  auto examples = t.examples();
  Input in = inputAt(t, examples, seed, index);
  const std::vector<const mxArray *> &raw = in.raw;
  const std::string &text = in.text;
  std::printf("input %ld: %s\n", index, text.c_str());
  if (t.tooCostly(raw)) std::printf("(a run skips this input as too costly)\n");
  std::fflush(stdout);
  std::snprintf(report->current, sizeof report->current, "%s", text.substr(0, 4000).c_str());
  CallResult r = plugin.call(in.nlhs, raw);
  if (r.failed) std::printf("error '%s': %s\n", r.id.c_str(), r.message.c_str());
  else std::printf("returned\n");
  std::string problem = judge(t, doc, in.nlhs, raw, r);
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
  std::map<std::string, Documented> documented = documentedErrors();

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
