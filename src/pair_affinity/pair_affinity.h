// Pairwise affinity between candidate correspondences of two plane point sets.
//
// A candidate pairs point i of P (N1 points) with point j of Q (N2 points) and
// is numbered a = i * N2 + j (0-based, the Q index running fastest), so there
// are n = N1 * N2 candidates.  Two candidates a = (i, j) and b = (i2, j2) score
// by how well the distance P[i]-P[i2] agrees with the distance Q[j]-Q[j2].
//
// Both gateways (PairScore, StretchPairList) build on the point record, the
// distance table and the score of one distortion defined here.
#ifndef PAIR_AFFINITY_PAIR_AFFINITY_H
#define PAIR_AFFINITY_PAIR_AFFINITY_H

#include "pair_affinity/pair_affinity_status.h"
#include "common/graph_records.h"
#include "common/interrupt.h"
#include "common/memory_admission.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct Point2D {
  double x;
  double y;
};

// The N x N table of Euclidean distances between the points, held as N rows
// of N (entry [r][t] at r * N + t): sqrt((x_r - x_t)^2 + (y_r - y_t)^2) for
// r < t, stored at [r][t] and [t][r], so the table is exactly symmetric; the
// diagonal is 0.
std::vector<double> distanceTable(const Point2D *points, int32_t N);

// The score of a distortion d between two distances at width sigma: none when
// d >= sigma * 3.0, otherwise 4.5 - ((d^2 * 0.5) / sigma^2), in that order.
// A comparison with a value that is not a number fails, so such a d (or
// sigma) gives a score, which is then not a number as well.  scoreUnderCut is
// the score alone, for callers that have already made the test.
inline double scoreUnderCut(double d, double sigma) { return 4.5 - ((d * d * 0.5) / (sigma * sigma)); }

inline std::optional<double> distortionScore(double d, double sigma) {
  double threshold = sigma * 3.0;
  if (d >= threshold) return std::nullopt;
  return scoreUnderCut(d, sigma);
}

// ---- PairScore ----

// Fills the n x n column-major matrix `out` (n = N1 * N2, n * n <= INT32_MAX),
// which must arrive filled with zeros (as a new host array does), with the
// scores of every pair of distinct candidates: element a + b * n holds the
// score of the pair (a, b), 0 where it has none, and the diagonal is 0.  DP
// and DQ are the distance tables of P and Q (N1 x N1 and N2 x N2, exactly
// symmetric as distanceTable builds them).  Only scored elements are written.
// Checks `interrupt` (which throws Interrupted) before each column.
void pairScoreMatrix(const double *DP, int32_t N1, const double *DQ, int32_t N2, double sigma, double *out,
                     InterruptPoll &interrupt = InterruptPoll::never());

// ---- StretchPairList ----

// The scored pairs (a, b, score), a < b, in the order they are scored.  It
// grows in fixed chunks, so no entry is ever copied while the list grows and
// the list holds at most one partly used chunk beyond its entries.
class PairList {
 public:
  static constexpr int32_t kChunkLength = 1 << 16;

  void push(const WeightedEdge &e) {
    if (used_ == kChunkLength) addChunk();
    chunks_.back()[used_++] = e;
  }
  int64_t size() const {
    return chunks_.empty() ? 0 : static_cast<int64_t>(chunks_.size() - 1) * kChunkLength + used_;
  }
  int32_t chunkCount() const { return static_cast<int32_t>(chunks_.size()); }
  int32_t chunkSize(int32_t c) const { return c + 1 == chunkCount() ? used_ : kChunkLength; }
  const WeightedEdge *chunk(int32_t c) const { return chunks_[c].get(); }
  // Releases chunk c (for example once it has been copied out).
  void releaseChunk(int32_t c) { chunks_[c].reset(); }

 private:
  void addChunk();
  std::vector<std::unique_ptr<WeightedEdge[]>> chunks_;
  int32_t used_ = kChunkLength;
};

// The bytes of a list of `pairs` entries in its chunks and of the output it
// is copied to (outputBytesPerPair for each pair): both faces count it so.
uint64_t stretchPairListBytes(uint64_t pairs, uint64_t outputBytesPerPair);

// The memory a pair list may take: once the pairs are counted the kernel asks
// `admission` with what the call holds (fixedBytes) and what it will need
// (fixedBytes + stretchPairListBytes of the count).
struct PairListBudget {
  GrowthAdmission admission;
  uint64_t fixedBytes = 0;
  uint64_t outputBytesPerPair = 0;
};

// Appends to `list`, for a = 0 .. n-2 and b = a+1 .. n-1 in that order, the
// pair (a, b, v) for every pair whose distortion
//   d = |DP[i][i2] - s * DQ[j][j2]|   (product, then difference, then |.|)
// has a score v = distortionScore(d, sigma).  n = N1 * N2 must fit in 32
// bits.  Answers tooManyPairs when more than INT32_MAX pairs score (the list
// then holds the first INT32_MAX pairs, or nothing with a budget).  With a
// budget the scored pairs are counted first and the budget asked once for
// the whole list: outOfMemory, with nothing stored, when it refuses; only
// then is the list filled.  May throw std::bad_alloc, and
// Interrupted from `interrupt` (checked for each first candidate a, in both
// passes).
StretchStatus stretchPairList(const double *DP, int32_t N1, const double *DQ, int32_t N2, double sigma, double s,
                              PairList &list, InterruptPoll &interrupt = InterruptPoll::never(),
                              PairListBudget *budget = nullptr);

#endif
