// How a fuzz input is made and judged, shared by the random driver
// (fuzz_driver.cpp), the coverage-guided entry (fuzz_entry.cpp) and its
// corpus replay (corpus_replay.cpp).
//
// An input is made from a stream of choices: a random generator for the
// driver, the bytes of a corpus file or of libFuzzer's mutations for the
// entry.  Every choice is drawn in one fixed order (no draw inside an
// unsequenced expression), so the same bytes make the same input with any
// compiler; an exhausted byte stream answers 0, which picks the first valid
// example unchanged.
#ifndef FUZZ_FUZZ_INPUTS_H
#define FUZZ_FUZZ_INPUTS_H

#include "fuzz_cases.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fuzz {

class Choices {
 public:
  virtual ~Choices() = default;
  // A value in 0..n-1 (0 when n is 0 or 1).
  virtual uint64_t below(uint64_t n) = 0;
  // Any 64-bit value.
  virtual uint64_t bits() = 0;
  // A value in [lo, hi).
  virtual double between(double lo, double hi) = 0;
};

class RandomChoices : public Choices {
 public:
  explicit RandomChoices(uint64_t seed) : rng_(seed) {}
  uint64_t below(uint64_t n) override { return n <= 1 ? (rng_(), 0) : rng_() % n; }
  uint64_t bits() override { return rng_(); }
  double between(double lo, double hi) override { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

 private:
  std::mt19937_64 rng_;
};

// Reads the choices from a byte string: as few bytes per choice as its range
// needs, little-endian.
class ByteChoices : public Choices {
 public:
  ByteChoices(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  uint64_t below(uint64_t n) override;
  uint64_t bits() override { return take(8); }
  double between(double lo, double hi) override;

 private:
  uint64_t take(int bytes);
  const uint8_t *data_;
  size_t size_, at_ = 0;
};

struct Input {
  int nlhs = 0;
  std::vector<mexhost::Array> arrays;
  std::vector<const mxArray *> raw;  // the arrays, as the call takes them
  std::string text;                  // the gateway, nlhs and every array, for reports
};

// One input for `target` from the choices: a valid example, a mutation of
// one, or random arrays.
Input makeInput(const FuzzTarget &target, const std::vector<FuzzExample> &examples, Choices &choices);

std::string describe(const mxArray *a);

// The identifiers and message starts each gateway may raise besides
// <Gateway>:<reason>, from tests/catalogue/documented_errors.tsv.
struct Documented {
  std::vector<std::string> ids, messages;
};
std::map<std::string, Documented> documentedErrors();

// What is wrong with the outcome of a call ("" when nothing is): a C++
// exception escaping, a store beyond the host's output slots, a changed
// input, mxMalloc scratch left after a normal return, an identifier that is
// neither the gateway's own nor documented, or outputs the target's check
// rejects.
std::string judge(const FuzzTarget &target, const Documented &doc, int nlhs, const std::vector<const mxArray *> &raw,
                  const mexhost::CallResult &r);

}  // namespace fuzz

#endif
