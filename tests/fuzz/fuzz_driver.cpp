// Calls every gateway's mexhost plug-in with random and mutated inputs and
// checks the outcome rules: no sanitizer report (the process dies on one), no
// hang (a watchdog ends the run), no mxMalloc scratch left after a normal
// return, no store into an output slot the host did not provide, no input
// changed, no C++ exception escaping, and every error carrying the gateway's
// own identifier or one of its documented ones.
//
// Usage: fuzz_driver SECONDS [SEED] [GATEWAY...]
#include "host.h"

#include "fuzz_cases.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <new>
#include <limits>
#include <map>
#include <random>
#include <string>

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
char currentCase[4096] = "";
unsigned callLimitSeconds = 20;

extern "C" void onTimeout(int) {
  const char msg[] = "\nfuzz: a call did not end within its limit: ";
  ssize_t ignored = write(2, msg, sizeof msg - 1);
  ignored = write(2, currentCase, strnlen(currentCase, sizeof currentCase));
  ignored = write(2, "\n", 1);
  (void)ignored;
  _exit(3);
}

extern "C" void onDeath() {
  std::fprintf(stderr, "\nfuzz: the process died in: %s\n", currentCase);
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

bool allowedError(const FuzzTarget &t, const CallResult &r) {
  std::string prefix = t.name + ":";
  if (r.id.compare(0, prefix.size(), prefix) == 0) return true;
  for (const auto &id : t.documentedIds)
    if (r.id == id) return true;
  if (r.id.empty())
    for (const auto &m : t.documentedMessages)
      if (r.message.compare(0, m.size(), m) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  std::vector<std::string> only(argv + std::min(argc, 3), argv + argc);
  rng.seed(seed);
  signal(SIGALRM, onTimeout);
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(onDeath);
#endif

  std::vector<FuzzTarget> targets = fuzzTargets();
  std::vector<FuzzTarget> chosen;
  for (auto &t : targets)
    if (only.empty() || std::find(only.begin(), only.end(), t.name) != only.end()) chosen.push_back(t);
  if (chosen.empty()) {
    std::fprintf(stderr, "fuzz: no such gateway\n");
    return 2;
  }
  int totalFailures = 0;
  long totalRuns = 0;
  double perTarget = seconds / static_cast<double>(chosen.size());
  for (auto &t : chosen) {
    std::unique_ptr<Plugin> loaded;
    try {
      loaded.reset(new Plugin(t.name));
    } catch (const std::exception &e) {
      std::printf("fuzz       %-28s not built, skipped\n", t.name.c_str());
      continue;
    }
    const Plugin &plugin = *loaded;
    long runs = 0;
    int failures = 0;
    double slowest = 0;
    std::string slowestCase;
    auto start = std::chrono::steady_clock::now();
    auto examples = t.examples();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < perTarget) {
      // Build one input set: a valid example, a mutation of one, or random arrays.
      std::vector<Array> inputs;
      int nlhs;
      int mode = static_cast<int>(rng() % 10);
      const FuzzExample &ex = examples[rng() % examples.size()];
      nlhs = mode < 2 ? ex.nlhs : static_cast<int>(rng() % 11);
      if (mode < 8) {
        for (const Array &a : ex.inputs) inputs.push_back(duplicate(a.get()));
        if (mode >= 2) {
          int changes = 1 + static_cast<int>(rng() % 2);
          for (int c = 0; c < changes && !inputs.empty(); ++c) {
            size_t k = rng() % inputs.size();
            inputs[k] = mutate(inputs[k].get());
          }
          if (rng() % 8 == 0) inputs.push_back(randomArray());
          if (rng() % 8 == 0 && !inputs.empty()) inputs.pop_back();
        }
      } else {
        for (size_t k = rng() % 11; k > 0; --k) inputs.push_back(randomArray());
      }
      std::vector<const mxArray *> raw;
      std::string text = t.name + " nlhs=" + std::to_string(nlhs);
      for (auto &a : inputs) {
        raw.push_back(a.get());
        text += " | " + describe(a.get());
      }
      if (t.tooCostly && t.tooCostly(raw)) continue;
      std::snprintf(currentCase, sizeof currentCase, "%s", text.c_str());
      alarm(callLimitSeconds);
      auto callStart = std::chrono::steady_clock::now();
      CallResult r = plugin.call(nlhs, raw);
      double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - callStart).count();
      alarm(0);
      if (took > slowest) {
        slowest = took;
        slowestCase = currentCase;
      }
      ++runs;
      std::string problem;
      if (r.escaped) problem = "a C++ exception escaped: " + r.escapedWhat;
      else if (r.wroteBeyondSlots) problem = "stored into an output slot the host did not provide";
      else if (r.inputsChanged) problem = "changed an input";
      else if (!r.failed && r.scratchLeft) problem = "left mxMalloc scratch";
      else if (r.failed && !allowedError(t, r)) problem = "error with identifier '" + r.id + "': " + r.message;
      else if (!r.failed && t.check) problem = t.check(nlhs, raw, r);
      if (!problem.empty()) {
        if (failures < 5) std::fprintf(stderr, "fuzz: %s: %s\n  in: %s\n", t.name.c_str(), problem.c_str(), currentCase);
        ++failures;
      }
    }
    std::printf("fuzz       %-28s %8ld inputs, %d failures\n", t.name.c_str(), runs, failures);
    if (std::getenv("FUZZ_SLOWEST"))
      std::printf("  slowest call %.3f s: %s\n", slowest, slowestCase.substr(0, 300).c_str());
    std::fflush(stdout);
    totalFailures += failures;
    totalRuns += runs;
  }
  std::printf("fuzz total: %ld inputs, %d failures\n", totalRuns, totalFailures);
  return totalFailures == 0 ? 0 : 1;
}
