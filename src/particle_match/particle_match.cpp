#include "particle_match/particle_match.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Element-wise loops over the n-long arrays, written in blocks of four so that
// the compiler emits vector instructions at -O2; each element is computed
// exactly as by the plain loop.
inline void addColumn(double *__restrict dst, const double *__restrict a, const double *__restrict b, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    dst[i] = a[i] + b[i];
    dst[i + 1] = a[i + 1] + b[i + 1];
    dst[i + 2] = a[i + 2] + b[i + 2];
    dst[i + 3] = a[i + 3] + b[i + 3];
  }
  for (; i < n; ++i) dst[i] = a[i] + b[i];
}

inline void subtractColumn(double *__restrict dst, const double *__restrict b, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    dst[i] = dst[i] - b[i];
    dst[i + 1] = dst[i + 1] - b[i + 1];
    dst[i + 2] = dst[i + 2] - b[i + 2];
    dst[i + 3] = dst[i + 3] - b[i + 3];
  }
  for (; i < n; ++i) dst[i] = dst[i] - b[i];
}

inline void fillRange(double *__restrict p, int32_t from, int32_t to, double v) {
  int32_t i = from;
  for (; i + 4 <= to; i += 4) {
    p[i] = v;
    p[i + 1] = v;
    p[i + 2] = v;
    p[i + 3] = v;
  }
  for (; i < to; ++i) p[i] = v;
}

// Value of column c, row r of the affinities.
inline double affinity(const ParticleRun &run, int32_t r, int32_t c) {
  return run.M[static_cast<size_t>(r) + static_cast<size_t>(run.nCandMatch) * static_cast<size_t>(c)];
}

// Uniform proposal over every available candidate, exactly as the dense rule
// gives it: p[i] = available[i] / (number available), running sums, then the
// trailing run of the final sum reads 1.0.  A record without available
// candidates gets a cdf of all 1.0.
void uniformProposal(const ParticleRun &run, cluster &rec) {
  const int32_t n = run.nCandMatch;
  double *cdf = rec.cdf;
  if (rec.nAvailable == 0) {
    std::fill(cdf, cdf + n, 1.0);
    rec.sortedCdf = true;
    return;
  }
  if (n == 1) {
    cdf[0] = 1.0;
    rec.sortedCdf = true;
    return;
  }
  const double q = 1.0 / static_cast<double>(rec.nAvailable);
  const int32_t *avail = rec.available;
  double c = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    if (avail[i] != 0) c = c + q;
    cdf[i] = c;
  }
  const double last = cdf[n - 1];
  int32_t j = n - 1;
  while (j >= 0 && !(cdf[j] < last)) --j;
  std::fill(cdf + (j + 1), cdf + n, 1.0);
  rec.sortedCdf = j < 0 || cdf[j] <= 1.0;
}

// A candidate listed twice in a window gets the same value twice, so each
// window reduces to its distinct entries; ascending, they give the order of
// the sum over all n entries.
void sortWindows(ParticleRun &run) {
  const int32_t n = run.nCandMatch, nWindow = run.nWindow;
  run.windowStart.assign(static_cast<size_t>(n) + 1, 0);
  run.windowSorted.clear();
  run.windowSorted.reserve(static_cast<size_t>(n) * static_cast<size_t>(nWindow));
  for (int32_t w = 0; w < n; ++w) {
    const size_t from = run.windowSorted.size();
    if (nWindow > 0) {
      const int32_t *win = run.rankM + static_cast<size_t>(nWindow) * static_cast<size_t>(w);
      run.windowSorted.insert(run.windowSorted.end(), win, win + nWindow);
    }
    auto first = run.windowSorted.begin() + static_cast<std::ptrdiff_t>(from);
    std::sort(first, run.windowSorted.end());
    run.windowSorted.erase(std::unique(first, run.windowSorted.end()), run.windowSorted.end());
    run.windowStart[w + 1] = static_cast<int32_t>(run.windowSorted.size());
  }
}

// The proposal rule shared by the three builders: window of candidate w,
// value v(i) of each candidate.  Only the window entries can be non-zero, so
// the sum over all n entries is the sum over the distinct available window
// entries in ascending index order (adding +0.0 changes nothing), and the cdf
// is piecewise constant: it is written in one pass.
template <class Value>
void proposal(ParticleRun &run, cluster &rec, int32_t w, Value v) {
  const int32_t n = run.nCandMatch;
  std::vector<int32_t> &idx = run.windowIdx;
  std::vector<double> &p = run.windowP;
  if (run.windowStart.empty()) sortWindows(run);
  idx.clear();
  for (int32_t k = run.windowStart[w]; k < run.windowStart[w + 1]; ++k) {
    const int32_t i = run.windowSorted[k];
    if (rec.available[i] != 0) idx.push_back(i);
  }
  const size_t m = idx.size();
  p.resize(m);
  const double temperature = run.temperature;
  double sum = 0.0;
  bool nan = false;
  for (size_t k = 0; k < m; ++k) {
    p[k] = std::exp(v(idx[k]) / temperature);
    if (std::isnan(p[k])) nan = true;
    sum += p[k];
  }
  if (sum == 0.0) {  // nothing in the window, or every value underflowed
    uniformProposal(run, rec);
    return;
  }
  double *cdf = rec.cdf;
  if (nan) {  // every entry becomes NaN, and the end fix turns them all into 1.0
    std::fill(cdf, cdf + n, 1.0);
    rec.sortedCdf = true;
    return;
  }
  if (sum == kInf) {
    // exp overflowed: scale every value by the largest one instead, so the
    // proposal stays a distribution over the available window entries (the
    // plain rule would give inf / inf and draw an excluded candidate).
    double zmax = -kInf;
    for (size_t k = 0; k < m; ++k) zmax = std::max(zmax, v(idx[k]) / temperature);
    sum = 0.0;
    for (size_t k = 0; k < m; ++k) {
      double z = v(idx[k]) / temperature;
      p[k] = z == zmax ? 1.0 : std::exp(z - zmax);
      sum += p[k];
    }
  }
  // The record has an available candidate, so it is not terminal.
  if (n == 1) {
    cdf[0] = 1.0;
    rec.sortedCdf = true;
    return;
  }
  // cum[s] is the value of segment s: the running sum after window entries
  // 0..s-1.  Segment s spans [idx[s-1], idx[s]) (segment 0 starts at 0,
  // segment m ends at n).
  std::vector<double> &cum = run.windowRun;
  cum.resize(m + 1);
  cum[0] = 0.0;
  for (size_t k = 0; k < m; ++k) cum[k + 1] = cum[k] + p[k] / sum;
  const double last = cum[m];
  // End fix: the running sums do not decrease, so the entries below the final
  // sum are the segments up to the highest k with cum[k] < last; from idx[k]
  // on the cdf reads 1.0 (everything, when even cum[0] is not below last).
  size_t k = m;
  while (k > 0 && !(cum[k] < last)) --k;
  if (!(cum[k] < last)) {
    std::fill(cdf, cdf + n, 1.0);
    rec.sortedCdf = true;
    return;
  }
  int32_t pos = 0;
  for (size_t s = 0; s <= k; ++s) {
    const int32_t end = idx[s];
    fillRange(cdf, pos, end, cum[s]);
    pos = end;
  }
  fillRange(cdf, pos, n, 1.0);
  rec.sortedCdf = cum[k] <= 1.0;
}

// Zeroes the flags of the members of group g of a list; counts the changes.
inline void excludeGroup(cluster &rec, const groupInfo &g) {
  int32_t *avail = rec.available;
  for (int32_t c : g.member) {
    rec.nAvailable -= avail[c] != 0;
    avail[c] = 0;
  }
}

void excludeGroupsOf(const ParticleRun &run, cluster &rec, int32_t a) {
  const confInfoRecord &ci = run.confInfo;
  excludeGroup(rec, ci.groupList1[ci.groupRef[a]]);
  excludeGroup(rec, ci.groupList2[ci.groupRef[run.nCandMatch + a]]);
}

}  // namespace

void allocateCluster(ParticleRun &run, cluster &rec, int32_t n, int32_t len) {
  releaseCluster(run, rec);
  const size_t nn = static_cast<size_t>(n);
  // Records with n-long arrays get room for a multiple of 16 members, so that
  // storage released by one generation fits the next.
  const size_t room = n > 0 ? (static_cast<size_t>(len) + 15) / 16 * 16 : static_cast<size_t>(len);
  const size_t bytes = nn * (2 * sizeof(double) + sizeof(int32_t)) + room * sizeof(int32_t);
  if (n > 0 && bytes != run.spareBytes) {
    run.spare.clear();
    run.spareBytes = bytes;
  }
  if (n > 0 && !run.spare.empty()) {
    rec.storage = std::move(run.spare.back());
    run.spare.pop_back();
  } else {
    rec.storage.reset(new unsigned char[bytes > 0 ? bytes : 1]);
  }
  unsigned char *base = rec.storage.get();
  rec.gain = reinterpret_cast<double *>(base);
  rec.cdf = rec.gain + nn;
  rec.available = reinterpret_cast<int32_t *>(rec.cdf + nn);
  rec.matchList = rec.available + nn;
  rec.storageBytes = static_cast<int64_t>(bytes);
  run.recordBytesLive += rec.storageBytes;
  run.recordBytesPeak = std::max(run.recordBytesPeak, run.recordBytesLive);
  if (n > 0) ++run.recordsBuilt;
}

void releaseCluster(ParticleRun &run, cluster &rec) {
  if (!rec.storage) return;
  run.recordBytesLive -= rec.storageBytes;
  const bool nLong = rec.available != rec.matchList;  // not the members-only best record
  if (nLong && static_cast<size_t>(rec.storageBytes) == run.spareBytes) run.spare.push_back(std::move(rec.storage));
  rec.storage.reset();
  rec.storageBytes = 0;
  rec.matchList = rec.available = nullptr;
  rec.gain = rec.cdf = nullptr;
}

void freeClusters(ParticleRun &run, std::vector<cluster> &records, int32_t k) {
  for (int32_t i = 0; i < k && i < static_cast<int32_t>(records.size()); ++i) releaseCluster(run, records[i]);
}

int32_t setGroupList(ParticleRun &run, const int32_t *groupMat1, const int32_t *groupMat2) {
  const int32_t n = run.nCandMatch;
  confInfoRecord &ci = run.confInfo;
  ci.groupRef.assign(2 * static_cast<size_t>(n), -1);
  auto fill = [&](const int32_t *mat, int32_t nGroup, std::vector<groupInfo> &list, int32_t offset) {
    list.assign(nGroup, groupInfo{});
    for (int32_t g = 0; g < nGroup; ++g) {
      const int32_t *col = mat + static_cast<size_t>(n) * static_cast<size_t>(g);
      groupInfo &gi = list[g];
      for (int32_t m = 0; m < n; ++m)
        if (col[m] == 1) {
          gi.member.push_back(m);
          ci.groupRef[offset + m] = g;
        }
      gi.nMember = static_cast<int32_t>(gi.member.size());
    }
  };
  fill(groupMat1, ci.nGroup1, ci.groupList1, 0);
  fill(groupMat2, ci.nGroup2, ci.groupList2, n);
  run.stamp1.assign(static_cast<size_t>(ci.nGroup1), 0);
  run.stamp2.assign(static_cast<size_t>(ci.nGroup2), 0);
  run.stampCount = 0;
  for (int32_t m = 0; m < 2 * n; ++m)
    if (ci.groupRef[m] == -1) {
      if (run.notices) run.notices->notice(MatchNotice::groupRefError, 0);
      return m;
    }
  return -1;
}

void freeGroupList(ParticleRun &run) {
  run.confInfo.groupList1.clear();
  run.confInfo.groupList2.clear();
}

void setCluster(ParticleRun &run, int32_t a, int32_t count, cluster &rec) {
  const int32_t n = run.nCandMatch;
  allocateCluster(run, rec, n, 1);
  rec.count = count;
  rec.matchList[0] = a;
  rec.score = 0.0;
  for (int32_t i = 0; i < n; ++i) rec.gain[i] = affinity(run, a, i);
  std::fill(rec.available, rec.available + n, 1);
  rec.nAvailable = n;
  excludeGroupsOf(run, rec, a);
  rec.terminal = rec.nAvailable == 0;
  proposal(run, rec, a, [&](int32_t i) { return affinity(run, i, a); });
}

void setCluster2(ParticleRun &run, int32_t a, int32_t count, cluster &rec, const cluster &parent, bool propose) {
  const int32_t n = run.nCandMatch;
  const int32_t l = run.l;
  allocateCluster(run, rec, n, l);
  rec.count = count;
  int32_t k = 0, out = 0;
  while (k < l - 1 && parent.matchList[k] <= a) rec.matchList[out++] = parent.matchList[k++];
  rec.matchList[out++] = a;
  while (k < l - 1) rec.matchList[out++] = parent.matchList[k++];
  rec.score = parent.score + parent.gain[a];
  addColumn(rec.gain, parent.gain, run.M + static_cast<size_t>(n) * static_cast<size_t>(a), n);
  std::memcpy(rec.available, parent.available, sizeof(int32_t) * static_cast<size_t>(n));
  rec.nAvailable = parent.nAvailable;
  excludeGroupsOf(run, rec, a);
  rec.terminal = rec.nAvailable == 0;
  rec.sortedCdf = false;
  if (!propose) return;
  const double *gain = rec.gain;
  proposal(run, rec, a, [gain](int32_t i) { return gain[i]; });
}

void desetCluster(ParticleRun &run, int32_t a, int32_t pos, double x, int32_t i, std::vector<cluster> &src,
                  std::vector<cluster> &dst) {
  const int32_t n = run.nCandMatch;
  const int32_t l = run.l;
  cluster &S = src[i];
  cluster &D = dst[i];
  const bool inPlace = &S == &D;
  if (!inPlace)
    allocateCluster(run, D, n, l);
  else
    ++run.recordsBuilt;  // the record is rebuilt in its own storage
  D.count = S.count;
  // Members without position pos, order kept.
  for (int32_t k = 0, out = 0; k < l; ++k)
    if (k != pos) D.matchList[out++] = S.matchList[k];
  D.score = S.score - x;
  if (!inPlace) {
    std::memcpy(D.gain, S.gain, sizeof(double) * static_cast<size_t>(n));
    std::memcpy(D.available, S.available, sizeof(int32_t) * static_cast<size_t>(n));
  }
  subtractColumn(D.gain, run.M + static_cast<size_t>(n) * static_cast<size_t>(a), n);
  D.nAvailable = S.nAvailable;
  // Re-admit the members of a's groups that no remaining member excludes
  // through the other list.
  const confInfoRecord &ci = run.confInfo;
  const int32_t *ref = ci.groupRef.data();
  // A member c of a's group stays excluded when a remaining member shares
  // c's group of the other list; those groups are stamped once per list.
  auto readmit = [&](const groupInfo &g, int32_t otherOffset, std::vector<int32_t> &stamp) {
    if (run.stampCount == std::numeric_limits<int32_t>::max()) {
      std::fill(run.stamp1.begin(), run.stamp1.end(), 0);
      std::fill(run.stamp2.begin(), run.stamp2.end(), 0);
      run.stampCount = 0;
    }
    const int32_t mark = ++run.stampCount;
    for (int32_t k = 0; k < l - 1; ++k) stamp[ref[otherOffset + D.matchList[k]]] = mark;
    for (int32_t c : g.member) {
      if (stamp[ref[otherOffset + c]] != mark) {
        D.nAvailable += D.available[c] == 0;
        D.available[c] = 1;
      }
    }
  };
  readmit(ci.groupList1[ref[a]], n, run.stamp2);
  readmit(ci.groupList2[ref[n + a]], 0, run.stamp1);
  D.terminal = false;
  if (D.nAvailable == 0) {
    D.terminal = true;
    if (run.notices) run.notices->notice(MatchNotice::desampleEmpty, 0);
  }
  const double *gain = D.gain;
  proposal(run, D, D.matchList[0], [gain](int32_t c) { return gain[c]; });
}

void desample(ParticleRun &run, std::vector<cluster> &src, std::vector<cluster> &dst) {
  const int32_t l = run.l;
  for (int32_t i = 0; i < run.nNewCluster; ++i) {
    run.interrupt->check(static_cast<uint64_t>(run.nCandMatch) * 2);  // a record's n-long arrays
    const cluster &S = src[i];
    int32_t pos = 0;
    double x = S.gain[S.matchList[0]];
    for (int32_t k = 1; k < l; ++k)
      if (S.gain[S.matchList[k]] < x) {
        x = S.gain[S.matchList[k]];
        pos = k;
      }
    desetCluster(run, S.matchList[pos], pos, x, i, src, dst);
  }
}

SeededRandom::SeededRandom(uint32_t seed) {
  // state[i] = 16807 * state[i-1] mod (2^31 - 1), by Schrage's method so no
  // product overflows; the first value is the seed itself, read as a signed
  // 32-bit number (seeds from 2^31 on start the fill from a negative word).
  if (seed == 0) seed = 1;
  state[0] = seed;
  int64_t word = static_cast<int32_t>(seed);
  for (int i = 1; i < 31; ++i) {
    const int64_t hi = word / 127773, lo = word % 127773;
    word = 16807 * lo - 2836 * hi;
    if (word < 0) word += 2147483647;
    state[i] = static_cast<uint32_t>(word);
  }
  for (int i = 0; i < 310; ++i) next();
}

int32_t SeededRandom::next() {
  state[front] += state[rear];
  const int32_t value = static_cast<int32_t>(state[front] >> 1);
  front = front == 30 ? 0 : front + 1;
  rear = rear == 30 ? 0 : rear + 1;
  return value;
}

int32_t sample(const double *cdf, int32_t k, RandomSource &rng) {
  const double x = static_cast<double>(rng.next()) / rng.randMax();
  if (x != 0.0) {
    for (int32_t i = 0; i < k; ++i)
      if (x <= cdf[i]) return i;
  } else {
    for (int32_t i = 0; i < k; ++i)
      if (cdf[i] > 0) return i;
  }
  return k - 1;
}

namespace {

// sample() on a non-decreasing cdf whose first `valid` entries are numbers
// (the rest, if any, not a number and never chosen): a binary search finds
// the same first qualifying entry as the linear scan.
int32_t sampleSorted(const double *cdf, int32_t k, int32_t valid, RandomSource &rng) {
  const double x = static_cast<double>(rng.next()) / rng.randMax();
  const double *end = cdf + valid;
  const double *hit = x != 0.0 ? std::lower_bound(cdf, end, x) : std::upper_bound(cdf, end, 0.0);
  return hit != end ? static_cast<int32_t>(hit - cdf) : k - 1;
}

int32_t sampleRecord(const cluster &rec, int32_t n, RandomSource &rng) {
  return rec.sortedCdf ? sampleSorted(rec.cdf, n, n, rng) : sample(rec.cdf, n, rng);
}

}  // namespace

double getTemperT(const ParticleRun &run) { return run.temperature; }

void insertNew(const ParticleRun &run, int32_t a, int32_t row, int32_t *combMat, int32_t i) {
  const int32_t l = run.l;
  const size_t P = static_cast<size_t>(run.nParticle);
  const int32_t *members = run.clusters[row].matchList;
  int32_t k = 0, c = 0;
  int32_t *dst = combMat + i;
  while (k < l - 1 && members[k] <= a) dst[P * c++] = members[k++];
  dst[P * c++] = a;
  while (k < l - 1) dst[P * c++] = members[k++];
}

std::vector<int32_t> radixSort(const ParticleRun &run, const int32_t *combMat) {
  const int32_t n = run.nCandMatch, P = run.nParticle, l = run.l;
  std::vector<int32_t> order(P), next(P), start(static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i < P; ++i) order[i] = i;
  // One stable counting pass per column, column 0 first: the same order as
  // appending to n bucket chains and reading them back in bucket order.
  for (int32_t c = 0; c < l; ++c) {
    const int32_t *col = combMat + static_cast<size_t>(P) * static_cast<size_t>(c);
    std::fill(start.begin(), start.end(), 0);
    for (int32_t i = 0; i < P; ++i) ++start[col[i] + 1];
    for (int32_t b = 0; b < n; ++b) start[b + 1] += start[b];
    for (int32_t i = 0; i < P; ++i) {
      int32_t id = order[i];
      next[start[col[id]]++] = id;
    }
    order.swap(next);
  }
  return order;
}

bool isEqualComb(const ParticleRun &run, const int32_t *combMat, int32_t e, int32_t f) {
  const size_t P = static_cast<size_t>(run.nParticle);
  for (int32_t c = 0; c < run.l; ++c)
    if (combMat[e + P * c] != combMat[f + P * c]) return false;
  return true;
}

int32_t countUnique(const int32_t *values, int32_t k, std::vector<int32_t> &counts) {
  counts.clear();
  if (k <= 0) return 0;
  counts.push_back(1);
  for (int32_t i = 1; i < k; ++i) {
    if (values[i] == values[i - 1])
      ++counts.back();
    else
      counts.push_back(1);
  }
  return static_cast<int32_t>(counts.size());
}

void group(ParticleRun &run, std::vector<int32_t> &first, std::vector<cluster> &records) {
  std::sort(first.begin(), first.begin() + run.nParticle);
  std::vector<int32_t> counts;
  run.nNewCluster = countUnique(first.data(), run.nParticle, counts);
  records = std::vector<cluster>(run.nNewCluster);
  for (int32_t k = 0, at = 0; k < run.nNewCluster; at += counts[k], ++k) {
    run.interrupt->check(static_cast<uint64_t>(run.nCandMatch) * 2);  // a record's n-long arrays
    setCluster(run, first[at], counts[k], records[k]);
  }
}

void group2(ParticleRun &run, std::vector<int32_t> &draws, std::vector<cluster> &records,
            const std::vector<int32_t> &uniqParent, const std::vector<int32_t> &uniqMatch, bool propose) {
  std::sort(draws.begin(), draws.begin() + run.nParticle);
  std::vector<int32_t> counts;
  run.nNewCluster = countUnique(draws.data(), run.nParticle, counts);
  records = std::vector<cluster>(run.nNewCluster);
  for (int32_t k = 0, at = 0; k < run.nNewCluster; at += counts[k], ++k) {
    int32_t u = draws[at];
    run.interrupt->check(static_cast<uint64_t>(run.nCandMatch) * 2);  // a record's n-long arrays
    setCluster2(run, uniqMatch[u], counts[k], records[k], run.clusters[uniqParent[u]], propose);
  }
}

int32_t makeClusterId(ParticleRun &run, int32_t *particleCluster, std::vector<cluster> &records,
                      cluster &bestCluster, SolutionLists &sol) {
  const int32_t l = run.l;
  int32_t p = 0, finished = 0;
  for (int32_t i = 0; i < run.nNewCluster; ++i) {
    cluster &rec = records[i];
    if (rec.terminal) {
      ++sol.nFinished;
      if (!sol.full && sol.nSol < kSolSizesCapacity && l <= kSolMembersCapacity - sol.nSolEntry) {
        if (sol.sizes) sol.sizes[sol.nSol] = l;
        if (sol.members)
          for (int32_t j = 0; j < l; ++j) sol.members[sol.nSolEntry + j] = rec.matchList[j];
        sol.nSol += 1;
        sol.nSolEntry += l;
      } else {
        sol.full = true;
      }
      finished += rec.count;
      if (rec.score > bestCluster.score) {
        releaseCluster(run, bestCluster);
        allocateCluster(run, bestCluster, 0, l);
        std::memcpy(bestCluster.matchList, rec.matchList, sizeof(int32_t) * static_cast<size_t>(l));
        bestCluster.score = rec.score;
        bestCluster.nMatch = l;
      }
    } else {
      std::fill(particleCluster + p, particleCluster + p + rec.count, i);
      p += rec.count;
    }
  }
  return finished;
}

std::vector<double> initDistribution(const ParticleRun &run) {
  const int32_t n = run.nCandMatch;
  const double temperature = run.temperature;
  const confInfoRecord &ci = run.confInfo;
  // The groups that hold each candidate (a candidate may sit in several).
  std::vector<int32_t> start(static_cast<size_t>(n) + 1, 0), groupsOf;
  const std::vector<groupInfo> *lists[2] = {&ci.groupList1, &ci.groupList2};
  for (const auto *list : lists)
    for (const groupInfo &g : *list)
      for (int32_t m : g.member) ++start[m + 1];
  for (int32_t m = 0; m < n; ++m) start[m + 1] += start[m];
  std::vector<const groupInfo *> holder(static_cast<size_t>(start[n]));
  {
    std::vector<int32_t> at(start.begin(), start.end() - 1);
    for (const auto *list : lists)
      for (const groupInfo &g : *list)
        for (int32_t m : g.member) holder[at[m]++] = &g;
  }
  // colSum[c] = sum over r of exp(M(r, c) / temperature), leaving out the rows
  // that share a group with c: their entries are 0, and adding +0.0 to the
  // running sum changes nothing, so skipping them gives the same sums.  Rows
  // of column c are marked c in `stamp`, so no clearing is needed.
  std::vector<int32_t> stamp(static_cast<size_t>(n), -1);
  std::vector<double> colSum(static_cast<size_t>(n));
  auto columnSum = [&](int32_t c, auto &&weight) {
    run.interrupt->check(static_cast<uint64_t>(n) * 4);  // n exponentials
    for (int32_t h = start[c]; h < start[c + 1]; ++h)
      for (int32_t r : holder[h]->member) stamp[r] = c;
    const double *col = run.M + static_cast<size_t>(n) * static_cast<size_t>(c);
    double sum = 0.0;
    for (int32_t r = 0; r < n; ++r)
      if (stamp[r] != c) sum += weight(col[r] / temperature);
    return sum;
  };
  double total = 0.0;
  int64_t allowed = 0;  // pairs that share no group
  double zmax = -kInf;  // largest exponent over those pairs
  for (int32_t c = 0; c < n; ++c) {
    colSum[c] = columnSum(c, [&](double z) {
      ++allowed;
      zmax = std::max(zmax, z);
      return std::exp(z);
    });
    total += colSum[c];
  }
  std::vector<double> p(static_cast<size_t>(n));
  if (!(total > 0.0 && total < kInf) && allowed > 0) {
    // Every entry overflowed, or every one underflowed: scale them by the
    // largest exponent so the distribution keeps its shape instead of
    // becoming 0/0 (which would put every particle on the last candidate).
    std::fill(stamp.begin(), stamp.end(), -1);
    total = 0.0;
    for (int32_t c = 0; c < n; ++c) {
      colSum[c] = columnSum(c, [zmax](double z) { return z == zmax ? 1.0 : std::exp(z - zmax); });
      total += colSum[c];
    }
  }
  if (allowed > 0) {
    for (int32_t c = 0; c < n; ++c) p[c] = colSum[c] / total;
  } else {
    // Every pair conflicts: each solution is a single candidate; all equally likely.
    std::fill(p.begin(), p.end(), 1.0 / static_cast<double>(n));
  }
  std::vector<double> cdf0(static_cast<size_t>(n));
  cdf0[0] = p[0];
  for (int32_t c = 1; c < n; ++c) cdf0[c] = cdf0[c - 1] + p[c];
  return cdf0;
}

namespace {

// Entries of a running sum before the first that is not a number.
int32_t numberPrefix(const std::vector<double> &v) {
  int32_t k = 0;
  while (k < static_cast<int32_t>(v.size()) && !std::isnan(v[k])) ++k;
  return k;
}

// The working set of a run, an upper bound made of what each phase allocates:
// the caller's share, the group lists and the proposal window, the per-particle
// arrays of an iteration (ids, draws, the l columns of combMat, the sort's two
// orders, the distinct lists and their weights, the group counts: at most 72
// bytes and 4 per column), the records alive and released for reuse, and the
// `newRecords` records an iteration may build for solutions of length l.
struct RunMemory {
  uint64_t fixed = 0;  // caller, group lists, window and proposal scratch

  static uint64_t recordBytes(int32_t n, int32_t l) {
    const uint64_t room = (static_cast<uint64_t>(l) + 15) / 16 * 16;
    return static_cast<uint64_t>(n) * (2 * sizeof(double) + sizeof(int32_t)) + room * sizeof(int32_t) +
           sizeof(cluster);
  }
  uint64_t held(const ParticleRun &run) const {
    using memory_admission::bytesOf;
    using memory_admission::sumOf;
    const uint64_t records = static_cast<uint64_t>(run.recordBytesLive) +
                             bytesOf(run.spare.size(), run.spareBytes) +
                             bytesOf(run.clusters.size(), sizeof(cluster));
    return sumOf(fixed, records);
  }
  uint64_t needed(const ParticleRun &run, int64_t particles, int32_t l, int64_t newRecords) const {
    using memory_admission::bytesOf;
    using memory_admission::sumOf;
    const uint64_t perParticle = 72 + 4 * static_cast<uint64_t>(l);
    return sumOf(sumOf(held(run), bytesOf(static_cast<uint64_t>(particles), perParticle)),
                 bytesOf(static_cast<uint64_t>(newRecords), recordBytes(run.nCandMatch, l)));
  }
};

// Asks problem.memory (when set) for `needed`, of which `held` is allocated
// already; false (with the figures in result) when refused.
bool admitRun(const MatchProblem &problem, GrowthAdmission *admission, uint64_t held, uint64_t needed,
              MatchResult &result) {
  if (!admission) return true;
  result.workingSet = std::max(result.workingSet, needed);
  if (admission->admits(held, needed)) return true;
  result.status = MatchStatus::outOfMemory;
  result.memoryNeeded = admission->needed();
  result.memoryAvailable = admission->available();
  (void)problem;
  return false;
}

}  // namespace

MatchResult particleMatch(const MatchProblem &problem, RandomSource &rng, MatchNotices &notices,
                          double *bestMatch, SolutionLists &sol, InterruptPoll &interrupt) {
  MatchResult result;
  ParticleRun run;
  run.interrupt = &interrupt;
  run.M = problem.M;
  run.nCandMatch = problem.n;
  run.rankM = problem.rankM;
  run.nWindow = problem.nWindow;
  run.nParticle = problem.nParticle;
  run.temperature = problem.temperature;
  run.confInfo.nGroup1 = problem.nGroup1;
  run.confInfo.nGroup2 = problem.nGroup2;
  run.notices = &notices;
  const int32_t n = run.nCandMatch;

  // Setup.
  int32_t missing = setGroupList(run, problem.groupMat1, problem.groupMat2);
  if (missing >= 0) {
    result.status = MatchStatus::missingGroup;
    result.missingGroupAt = missing;
    return result;
  }
  std::unique_ptr<GrowthAdmission> admission;
  RunMemory memory;
  if (problem.memory) {
    admission.reset(new GrowthAdmission(*problem.memory));
    using memory_admission::bytesOf;
    using memory_admission::sumOf;
    uint64_t memberships = 0;
    for (const auto *list : {&run.confInfo.groupList1, &run.confInfo.groupList2})
      for (const groupInfo &g : *list) memberships += g.member.size();
    const uint64_t groups = static_cast<uint64_t>(run.confInfo.nGroup1) + static_cast<uint64_t>(run.confInfo.nGroup2);
    const uint64_t nn = static_cast<uint64_t>(n);
    uint64_t fixed = sumOf(problem.heldBytes, bytesOf(memberships, 4 + 8));  // lists, and the first draw's holders
    fixed = sumOf(fixed, bytesOf(groups, sizeof(groupInfo) + sizeof(int32_t)));
    fixed = sumOf(fixed, bytesOf(nn, 2 * sizeof(int32_t) + 48));  // group references, first-draw scratch
    fixed = sumOf(fixed, bytesOf(static_cast<uint64_t>(problem.nWindow) + 1, (nn + 1) * sizeof(int32_t) + 24));
    memory.fixed = fixed;
    // The first draw: the particle arrays and at most min(P, n) records.
    const int64_t first = std::min<int64_t>(problem.nParticle, n);
    if (!admitRun(problem, admission.get(), memory.held(run),
                  memory.needed(run, problem.nParticle, 2, first), result))
      return result;
  }
  run.l = 1;
  run.nCluster = 1;
  const int32_t nParticle0 = run.nParticle;
  std::vector<int32_t> first(static_cast<size_t>(nParticle0));
  {
    std::vector<double> cdf0 = initDistribution(run);
    const int32_t valid = numberPrefix(cdf0);
    for (int32_t j = 0; j < nParticle0; ++j) first[j] = sampleSorted(cdf0.data(), n, valid, rng);
  }
  std::vector<int32_t> particleCluster(static_cast<size_t>(nParticle0), 0), newMatch(static_cast<size_t>(nParticle0));
  cluster bestCluster;
  bestCluster.score = -1.0;
  bestCluster.nMatch = 0;
  std::vector<cluster> records;
  group(run, first, records);
  int32_t finished = makeClusterId(run, particleCluster.data(), records, bestCluster, sol);
  if (finished > 0) {
    notices.notice(MatchNotice::setupFinished, 0);
    // Those particles are done: only the others go on.
    run.nParticle -= finished;
  }
  run.clusters = std::move(records);
  run.nCluster = run.nNewCluster;
  first = std::vector<int32_t>();

  // Iterations.
  int32_t t = 1;
  std::vector<int32_t> combMat, uniqParent, uniqMatch, draws;
  std::vector<double> w, cw;
  while (run.nParticle > 0) {
    if (run.l > problem.maxLength) {
      notices.notice(MatchNotice::iterationLimit, run.l);
      break;
    }
    // Each record extends to at most n new ones, and no more than one per particle.
    const int64_t newRecords = std::min<int64_t>(run.nParticle, static_cast<int64_t>(run.nCluster) * n);
    if (!admitRun(problem, admission.get(), memory.held(run), memory.needed(run, run.nParticle, run.l + 1, newRecords),
                  result))
      break;
    run.l += 1;
    const int32_t P = run.nParticle, l = run.l;
    combMat.resize(static_cast<size_t>(P) * static_cast<size_t>(l));
    // A draw and an insertion per particle, 1024 particles between checks;
    // sort, grouping and weighing cost about as much again.
    for (int32_t i0 = 0; i0 < P; i0 += 1024) {
      interrupt.check(2048 * (static_cast<uint64_t>(l) + 16));
      const int32_t i1 = P - i0 > 1024 ? i0 + 1024 : P;
      for (int32_t i = i0; i < i1; ++i) {
        const int32_t row = particleCluster[i];
        newMatch[i] = sampleRecord(run.clusters[row], n, rng);
        insertNew(run, newMatch[i], row, combMat.data(), i);
      }
    }
    {
      std::vector<int32_t> order = radixSort(run, combMat.data());
      uniqParent.assign(1, particleCluster[order[0]]);
      uniqMatch.assign(1, newMatch[order[0]]);
      for (int32_t i = 1; i < P; ++i)
        if (!isEqualComb(run, combMat.data(), order[i - 1], order[i])) {
          uniqParent.push_back(particleCluster[order[i]]);
          uniqMatch.push_back(newMatch[order[i]]);
        }
    }
    const int32_t u = static_cast<int32_t>(uniqParent.size());
    // Weights of the distinct extended combinations.
    double scoreSum = 0.0;
    for (int32_t k = 0; k < u; ++k) scoreSum += run.clusters[uniqParent[k]].score;
    const double mean = scoreSum / u;
    const double cap = 1.7e308 / u;
    const double logCap = std::log(cap), logFloor = std::log(1.7e-308);
    w.resize(u);
    for (int32_t k = 0; k < u; ++k) {
      if ((k & 1023) == 0) interrupt.check(1024 * static_cast<uint64_t>(l));
      const cluster &parent = run.clusters[uniqParent[k]];
      double s = 0.0;
      for (int32_t j = 0; j < l - 1; ++j) s += affinity(run, uniqMatch[k], parent.matchList[j]);
      const double f = parent.score - mean + s;
      const double g = f / getTemperT(run);
      if (g > logCap) {
        notices.notice(MatchNotice::numericalProblem1, 0);
        w[k] = cap;
      } else if (g < logFloor) {
        w[k] = 0.0;
      } else {
        w[k] = std::exp(g);
      }
    }
    double s = 0.0;
    for (int32_t k = 0; k < u; ++k) s += w[k];
    if (s < 1e-5) {
      notices.notice(MatchNotice::numericalProblem2, 0);
      std::fill(w.begin(), w.end(), 1.0 / u);
    } else if (u == 1) {
      w[0] = 1.0;
    } else if (s != 0.0) {
      for (int32_t k = 0; k < u; ++k) w[k] /= s;
    }
    cw.resize(u);
    cw[0] = w[0];
    for (int32_t k = 1; k < u; ++k) cw[k] = cw[k - 1] + w[k];
    // Resampling.
    const int32_t valid = numberPrefix(cw);
    draws.resize(P);
    for (int32_t j = 0; j < P; ++j) draws[j] = sampleSorted(cw.data(), u, valid, rng);
    // In even iterations the removal step rebuilds every record's cdf before
    // any draw, so the records are built without one.
    group2(run, draws, records, uniqParent, uniqMatch, t % 2 != 0);
    // The parents are not needed any more; releasing them before the removal
    // step keeps at most two generations of records alive.
    freeClusters(run, run.clusters, run.nCluster);
    run.clusters.clear();
    finished = makeClusterId(run, particleCluster.data(), records, bestCluster, sol);
    run.nParticle -= finished;
    if (t % 2 == 0) {
      // Every record drops its weakest member, in place: record i stays record i.
      desample(run, records, records);
      run.l -= 1;
    }
    run.clusters = std::move(records);
    records.clear();
    run.nCluster = run.nNewCluster;
    t += 1;
  }
  result.iterations = t - 1;

  // Finish.
  result.best.assign(bestCluster.matchList, bestCluster.matchList + bestCluster.nMatch);
  result.bestScore = bestCluster.score;
  if (bestMatch)
    for (int32_t i = 0; i < bestCluster.nMatch; ++i) bestMatch[bestCluster.matchList[i]] += 1.0;
  freeClusters(run, run.clusters, run.nCluster);
  releaseCluster(run, bestCluster);
  freeGroupList(run);
  result.recordsBuilt = run.recordsBuilt;
  result.recordBytesPeak = run.recordBytesPeak;
  result.recordBytesEach = static_cast<int64_t>(n) * static_cast<int64_t>(2 * sizeof(double) + sizeof(int32_t));
  return result;
}
