/*
 * Turns a stream of choices into gateway inputs and decides whether the outcome of a call breaks a
 * rule. makeInput starts from a valid example or from nothing, passes arrays through mutate and
 * randomArray, and records the result both as raw pointers and as report text; judge later checks
 * the call's result, using the table that documentedErrors read. The generators share nothing but
 * the Choices object, so what a byte means depends on all draws before it. Adding, removing or
 * reordering a draw therefore changes which input an existing corpus file produces.
 */
#include "fuzz_inputs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>

using namespace mexhost;

namespace fuzz {

// Takes up to eight bytes, lowest first: 0x34 0x12 gives 0x1234. Past the end it supplies zeros
// and at_ stays at size_, so a value cut short keeps the low bytes that were left.
uint64_t ByteChoices::take(int bytes) {
  uint64_t v = 0;
  for (int k = 0; k < bytes; ++k) {
    uint64_t b = at_ < size_ ? data_[at_] : 0;
    if (at_ < size_) ++at_;
    v |= b << (8 * k);
  }
  return v;
}

// The byte count comes from n - 1, the largest answer: n = 256 takes one byte, n = 257 two. Unlike
// RandomChoices, n of 0 or 1 consumes nothing. The remainder favours small answers slightly; with
// n = 10, bytes 250 to 255 map to 0 to 5 once more.
uint64_t ByteChoices::below(uint64_t n) {
  if (n <= 1) return 0;
  int bytes = 1;
  while (bytes < 8 && ((n - 1) >> (8 * bytes)) != 0) ++bytes;
  return take(bytes) % n;
}

// Two bytes give 65536 steps, the last being 65535/65536, so hi itself is not reached. For -3 to
// 3, the value 0x8000 gives 0.
double ByteChoices::between(double lo, double hi) {
  return lo + (hi - lo) * (static_cast<double>(take(2)) / 65536.0);
}

namespace {

// The list must not be empty, since below(0) answers 0 and the end iterator would be dereferenced.
double pick(Choices &c, std::initializer_list<double> values) {
  auto it = values.begin();
  std::advance(it, c.below(values.size()));
  return *it;
}

// A value drawn to hit conversions and checks: indices in and out of range,
// fractions, negatives, huge values, NaN and infinities.
double wildValue(Choices &c) {
  switch (c.below(8)) {
    case 0: return static_cast<double>(c.below(5));
    // The cast to int comes before the subtraction because an unsigned difference would wrap; the
    // range is -20 to 20.
    case 1: return static_cast<double>(static_cast<int>(c.below(41)) - 20);
    case 2: return c.between(-3, 3);
    case 3: return pick(c, {NAN, INFINITY, -INFINITY, -0.0});
    // Several of these sit just around integer limits: 2147483647 is the largest int32, and the
    // next two lie one past its upper and lower ends.
    case 4: return pick(c, {2147483647.0, 2147483648.0, -2147483649.0, 1e10, 1e300, -1e300, 4294967296.0});
    case 5: return pick(c, {0.5, 1.5, 2.9, -0.5, 1e-300});
    default: return static_cast<double>(c.below(100));
  }
}

// Dimensions stay between 0 and 11 and lean towards 1, so that vectors, scalars and empty arrays
// come up often while an array stays small.
size_t wildDim(Choices &c) {
  switch (c.below(10)) {
    case 0: return 0;
    case 1: case 2: case 3: return 1;
    case 4: case 5: return 2 + c.below(3);
    case 6: return 3;
    default: return c.below(12);
  }
}

const mxClassID kClasses[] = {mxDOUBLE_CLASS, mxSINGLE_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS,
                              mxINT8_CLASS,   mxUINT8_CLASS,  mxINT16_CLASS,   mxUINT16_CLASS,
                              mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS,   mxUINT64_CLASS};

// The bound must equal the number of entries in kClasses.
mxClassID anyClass(Choices &c) { return kClasses[c.below(12)]; }

void fillNumeric(Choices &c, mxArray *a) {
  size_t n = mxGetNumberOfElements(a);
  mxClassID cls = mxGetClassID(a);
  char *p = static_cast<char *>(mxGetData(a));
  for (size_t k = 0; k < n; ++k) {
    // Drawn for every element, even where the class then makes a draw of its own, so an integer
    // element consumes the bytes of both.
    double v = wildValue(c);
    switch (cls) {
      case mxDOUBLE_CLASS: reinterpret_cast<double *>(p)[k] = v; break;
      case mxSINGLE_CLASS: reinterpret_cast<float *>(p)[k] = static_cast<float>(v); break;
      case mxLOGICAL_CLASS: reinterpret_cast<mxLogical *>(p)[k] = c.below(2) != 0; break;
      case mxCHAR_CLASS: reinterpret_cast<mxChar *>(p)[k] = static_cast<mxChar>(32 + c.below(90)); break;
      case mxINT8_CLASS: reinterpret_cast<int8_t *>(p)[k] = static_cast<int8_t>(c.bits()); break;
      case mxUINT8_CLASS: reinterpret_cast<uint8_t *>(p)[k] = static_cast<uint8_t>(c.bits()); break;
      case mxINT16_CLASS: reinterpret_cast<int16_t *>(p)[k] = static_cast<int16_t>(c.below(7)) - 2; break;
      case mxUINT16_CLASS: reinterpret_cast<uint16_t *>(p)[k] = static_cast<uint16_t>(c.bits()); break;
      // Two times in three the value is small, -2 to 5, near what an index would be; otherwise it
      // takes all 32 bits.
      case mxINT32_CLASS:
        reinterpret_cast<int32_t *>(p)[k] =
            c.below(3) ? static_cast<int32_t>(c.below(8)) - 2 : static_cast<int32_t>(c.bits());
        break;
      case mxUINT32_CLASS: reinterpret_cast<uint32_t *>(p)[k] = static_cast<uint32_t>(c.below(10)); break;
      case mxINT64_CLASS: reinterpret_cast<int64_t *>(p)[k] = static_cast<int64_t>(c.bits()); break;
      case mxUINT64_CLASS: reinterpret_cast<uint64_t *>(p)[k] = c.bits(); break;
      default: break;
    }
  }
  // mxGetPi is null for a real array, so only complex doubles get imaginary values here.
  if (double *pi = mxIsDouble(a) ? mxGetPi(a) : nullptr)
    for (size_t k = 0; k < n; ++k) pi[k] = wildValue(c);
}

Array randomArray(Choices &c, int depth = 0);

Array randomSparse(Choices &c) {
  size_t m = wildDim(c);
  size_t n = wildDim(c);
  std::vector<Triplet> t;
  // An empty matrix has no valid position, and below(0) would still answer 0, so triplets are
  // drawn only when both dimensions are nonzero. Up to seven are drawn, and positions may repeat.
  if (m && n)
    for (size_t k = c.below(8); k > 0; --k) {
      Triplet e;
      e.row = c.below(m);
      e.col = c.below(n);
      e.re = wildValue(c);
      e.im = wildValue(c);
      t.push_back(e);
    }
  bool complex = c.below(4) == 0;
  size_t extra = c.below(3);
  return sparseMatrix(m, n, t, complex, extra);
}

Array filled(Choices &c, mxClassID cls, std::vector<size_t> dims, bool complex = false) {
  Array a = numericArray(cls, dims, complex);
  fillNumeric(c, a.get());
  return a;
}

// Half of the draws, 6 to 11, end in a real double matrix of one to four columns. Cells nest
// through depth: one made at depth 0 may hold cells at depth 1, but at depth 2 the cell case gives
// a scalar instead, which bounds the recursion.
Array randomArray(Choices &c, int depth) {
  switch (c.below(12)) {
    case 0:
      if (depth < 2) {
        size_t m = wildDim(c) % 4;
        size_t n = wildDim(c) % 4;
        std::vector<Array> items;
        // One item in five is a default-constructed Array rather than a generated one.
        for (size_t k = 0; k < m * n; ++k) items.push_back(c.below(5) ? randomArray(c, depth + 1) : Array());
        return cellMatrix(m, n, std::move(items));
      }
      return doubleScalar(wildValue(c));
    case 1: return randomSparse(c);
    case 2: {
      size_t m = wildDim(c);
      size_t n = wildDim(c);
      size_t p = 1 + c.below(3);
      mxClassID cls = anyClass(c);
      return filled(c, cls, {m, n, p});
    }
    case 3: case 4: {
      mxClassID cls = anyClass(c);
      size_t m = wildDim(c);
      size_t n = wildDim(c);
      return filled(c, cls, {m, n});
    }
    case 5: {
      size_t m = wildDim(c);
      size_t n = wildDim(c);
      return filled(c, mxDOUBLE_CLASS, {m, n}, true);
    }
    default: {
      size_t m = wildDim(c);
      size_t n = 1 + c.below(4);
      return filled(c, mxDOUBLE_CLASS, {m, n});
    }
  }
}

// Changes one element, the class, the shape or the size of a valid input.
Array mutate(Choices &c, const mxArray *a) {
  // The result is a new array in each case; `a` is only read and stays with its owner.
  switch (c.below(6)) {
    case 0: return randomArray(c);
    case 1: {
      if (mxIsCell(a) && mxGetNumberOfElements(a) > 0) {
        Array b = duplicate(a);
        size_t k = c.below(mxGetNumberOfElements(a));
        mxArray *item = mxGetCell(b.get(), k);
        // The new item is built before the old one is destroyed because mutate reads the old one.
        // release() hands ownership to the cell, and mxSetCell does not free what it replaces,
        // hence the mxDestroyArray below. An empty slot is mutated from the whole cell. The
        // recursion ends on an exhausted byte stream, since its zeros select case 0.
        mxSetCell(b.get(), k, c.below(4) ? mutate(c, item ? item : b.get()).release() : nullptr);
        if (item) mxDestroyArray(item);
        return b;
      }
      Array b = duplicate(a);
      // Sparse arrays are left out because their element count is rows times columns, not the
      // number of stored values, so k could point past the data. Classes other than double and
      // int32 come back as plain duplicates.
      if (!mxIsSparse(b.get()) && !mxIsCell(b.get()) && mxGetNumberOfElements(b.get()) > 0) {
        size_t k = c.below(mxGetNumberOfElements(b.get()));
        if (mxIsDouble(b.get())) {
          mxGetPr(b.get())[k] = wildValue(c);
        } else if (mxIsInt32(b.get())) {
          int32_t v = c.below(2) ? static_cast<int32_t>(c.bits()) : static_cast<int32_t>(c.below(7)) - 3;
          static_cast<int32_t *>(mxGetData(b.get()))[k] = v;
        }
      }
      return b;
    }
    case 2: {  // same shape, another class
      std::vector<size_t> dims(mxGetDimensions(a), mxGetDimensions(a) + mxGetNumberOfDimensions(a));
      if (mxIsCell(a) || mxIsSparse(a)) return randomArray(c);
      mxClassID cls = anyClass(c);
      // Only the shape is kept: the values are drawn anew and an imaginary part is dropped.
      return filled(c, cls, dims);
    }
    case 3: {  // transposed shape
      if (mxIsCell(a) || mxIsSparse(a)) return duplicate(a);
      // The data is copied in storage order, so a 2 x 3 array holding 1 to 6 becomes 3 x 2 with
      // the same sequence in memory. For more than two dimensions mxGetN is the product of the
      // trailing ones: 2 x 3 x 4 becomes 12 x 2, and the element count still matches the copy.
      Array t = numericArray(mxGetClassID(a), {mxGetN(a), mxGetM(a)}, mxIsComplex(a));
      std::memcpy(mxGetData(t.get()), mxGetData(a), mxGetNumberOfElements(a) * mxGetElementSize(a));
      if (mxIsComplex(a) && mxGetImagData(a))
        std::memcpy(mxGetImagData(t.get()), mxGetImagData(a), mxGetNumberOfElements(a) * mxGetElementSize(a));
      return t;
    }
    case 4: {  // one row or column fewer or more
      if (mxIsCell(a) || mxIsSparse(a) || !mxIsDouble(a)) return randomArray(c);
      size_t m = mxGetM(a), n = mxGetN(a);
      bool rows = c.below(2) != 0;
      bool more = c.below(2) != 0;
      size_t &d = rows ? m : n;
      // A dimension already at 0 stays there instead of wrapping to a huge size.
      d = more ? d + 1 : (d ? d - 1 : 0);
      Array r = doubleMatrix(m, n);
      const double *src = mxGetPr(a);
      // Copies the overlap of both shapes, each side with its own column stride: growing 3 x 2 by
      // a row reads i + 3j and writes i + 4j.
      for (size_t j = 0; j < n && j < mxGetN(a); ++j)
        for (size_t i = 0; i < m && i < mxGetM(a); ++i) mxGetPr(r.get())[i + j * m] = src[i + j * mxGetM(a)];
      for (size_t k = 0; k < m * n; ++k)
        if (c.below(4) == 0) mxGetPr(r.get())[k] = wildValue(c);
      return r;
    }
    default: return doubleMatrix(0, 0);
  }
}

}  // namespace

// A short summary for reports, not an exact dump: std::to_string prints six decimals, so 1e-9
// shows as 0.000000, and imaginary parts, long arrays and cell items after the sixth are left out.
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

// Modes 0 and 1 pass an example unchanged with its own nlhs, 2 to 7 mutate one, and 8 and 9 use up
// to ten random arrays; the last two groups draw nlhs from 0 to 10. `examples` must not be empty,
// since one is picked in every mode.
Input makeInput(const FuzzTarget &target, const std::vector<FuzzExample> &examples, Choices &c) {
  Input in;
  int mode = static_cast<int>(c.below(10));
  const FuzzExample &ex = examples[c.below(examples.size())];
  in.nlhs = mode < 2 ? ex.nlhs : static_cast<int>(c.below(11));
  if (mode < 8) {
    for (const Array &a : ex.inputs) in.arrays.push_back(duplicate(a.get()));
    if (mode >= 2) {
      int changes = 1 + static_cast<int>(c.below(2));
      for (int k = 0; k < changes && !in.arrays.empty(); ++k) {
        size_t at = c.below(in.arrays.size());
        // The old array lives until mutate has returned, and a second change may hit the same
        // position again.
        in.arrays[at] = mutate(c, in.arrays[at].get());
      }
      if (c.below(8) == 0) in.arrays.push_back(randomArray(c));
      if (c.below(8) == 0 && !in.arrays.empty()) in.arrays.pop_back();
    }
  } else {
    for (size_t k = c.below(11); k > 0; --k) in.arrays.push_back(randomArray(c));
  }
  in.text = target.name + " nlhs=" + std::to_string(in.nlhs);
  // Done once the list is final: raw borrows from arrays, so replacing an array afterwards would
  // leave a dangling pointer. The text is taken before the call and so shows the input as it was
  // passed.
  for (auto &a : in.arrays) {
    in.raw.push_back(a.get());
    in.text += " | " + describe(a.get());
  }
  return in;
}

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
    // Without a first tab, a + 1 wraps to 0 and the second search fails too, so the check below
    // skips the line.
    size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    // Fields are gateway, kind and text. The text runs to the end of the line, further tabs
    // included, and a kind other than "id" counts as a message.
    std::string kind = line.substr(a + 1, b - a - 1), text = line.substr(b + 1);
    (kind == "id" ? d[line.substr(0, a)].ids : d[line.substr(0, a)].messages).push_back(text);
  }
  return d;
}

namespace {
// The colon belongs to the prefix, so that a gateway Pair does not accept PairScore:reason.
// Documented messages count only for an error without an identifier, and need match only its
// beginning.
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
}  // namespace

// The first broken rule is the one reported. The target's own check runs last and only after a
// successful call, so it can rely on the inputs being unchanged.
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

}  // namespace fuzz
