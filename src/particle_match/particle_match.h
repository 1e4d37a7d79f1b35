// Sequential Monte Carlo graph matching on plain arrays.
//
// A population of particles grows partial solutions (ascending lists of
// mutually compatible candidate matches, 0-based) one candidate per
// iteration.  All particles that hold the same partial solution share one
// `cluster` record, which carries the n-long arrays needed to grow it in O(n):
// the available flags, the affinity gain of every candidate against the
// members and the cumulative proposal of the next candidate.  Extended
// solutions are weighted by exp((score - mean) / temperature) and resampled;
// every second iteration each solution drops its weakest member.  A solution
// that cannot grow is finished: it is recorded and its particles leave.
//
// The whole run state lives in one `ParticleRun` per call; nothing is global.
// Random numbers come from a `RandomSource` handed in by the caller, so a
// fixed sequence replays a run exactly.
#ifndef PARTICLE_MATCH_PARTICLE_MATCH_H
#define PARTICLE_MATCH_PARTICLE_MATCH_H

#include "particle_match/particle_match_status.h"
#include "common/interrupt.h"
#include "common/memory_admission.h"

#include <cstdint>
#include <memory>
#include <vector>

// Capacities of the two solution lists (outputs 2 and 3 of the gateway).
constexpr int32_t kSolSizesCapacity = 10000;
constexpr int32_t kSolMembersCapacity = 500000;
// An iteration that starts with a solution length above this ends the run.
constexpr int32_t kMaxSolutionLength = 1000;

// One value per call of next(), uniformly in 0..randMax() (the C library's
// rand() and RAND_MAX in the gateway; a fixed sequence in tests).
struct RandomSource {
  virtual int32_t next() = 0;
  virtual double randMax() const = 0;
  virtual ~RandomSource() = default;
};

// The C library's generator as glibc builds it (the additive feedback
// generator r[i] = r[i-3] + r[i-31] mod 2^32, values r[i] >> 1, seeded by a
// multiplicative congruential fill and 310 discarded values), with its state
// in the instance instead of the process.  A seed gives the same sequence on
// every platform and in every thread, and on glibc the same sequence as
// srand(seed) followed by rand(); seed 0 acts as seed 1, as in srand.
struct SeededRandom : RandomSource {
  explicit SeededRandom(uint32_t seed);
  int32_t next() override;
  double randMax() const override { return 2147483647.0; }

 private:
  uint32_t state[31];
  int front = 3, rear = 0;  // the positions of r[i-3] and r[i-31]
};

// Diagnostic lines of a run; none of them ends the run.  The gateway prints
// the matching text.
enum class MatchNotice {
  groupRefError,       // a candidate has no group in one of the lists
  setupFinished,       // records were already finished after the first draw
  iterationLimit,      // the solution length exceeded kMaxSolutionLength (value: l)
  numericalProblem1,   // a weight exponent exceeded log(cap)
  numericalProblem2,   // the weights summed to less than 1e-5
  desampleEmpty,       // a record had no available candidate after a removal
};

struct MatchNotices {
  virtual void notice(MatchNotice what, int32_t value) = 0;
  virtual ~MatchNotices() = default;
};

// ---- records ----

struct groupInfo {
  int32_t nMember = 0;
  std::vector<int32_t> member;  // ascending candidate indices
};

struct confInfoRecord {
  std::vector<groupInfo> groupList1, groupList2;
  std::vector<int32_t> groupRef;  // 2n: group in list 1 of m at [m], in list 2 at [n + m]; -1 = none
  int32_t nGroup1 = 0, nGroup2 = 0;
};

// One distinct partial solution.  `storage` owns the four arrays; a record
// built with allocateCluster(rec, n, len) has n-long available/gain/cdf and
// room for len members.  The best-solution record holds only matchList.
struct cluster {
  int32_t count = 0;
  int32_t *matchList = nullptr;
  int32_t *available = nullptr;
  double *gain = nullptr;
  double *cdf = nullptr;
  double score = 0.0;
  bool terminal = false;
  int32_t nMatch = 0;
  int32_t nAvailable = 0;  // number of entries of available that are 1
  bool sortedCdf = false;  // cdf is non-decreasing, so a draw may use binary search
  int64_t storageBytes = 0;
  std::unique_ptr<unsigned char[]> storage;
};

// The run state of one call.
struct ParticleRun {
  const double *M = nullptr;       // n x n, column-major: M(r, c) at r + n*c
  int32_t nCandMatch = 0;          // n
  const int32_t *rankM = nullptr;  // nWindow x n: column a is the window of candidate a
  int32_t nWindow = 0;
  int32_t nParticle = 0;           // live particles
  double temperature = 1.0;
  int32_t l = 0;                   // common length of the partial solutions
  std::vector<cluster> clusters;
  int32_t nCluster = 0;
  int32_t nNewCluster = 0;
  confInfoRecord confInfo;
  MatchNotices *notices = nullptr;
  // Each candidate's window, its distinct entries ascending (built on first
  // use): candidate w's are windowSorted[windowStart[w] .. windowStart[w+1]).
  std::vector<int32_t> windowStart, windowSorted;
  // Scratch of the proposal rule (window entries and their values).
  std::vector<int32_t> windowIdx;
  std::vector<double> windowP, windowRun;
  // Scratch marks over the groups of list 1 and list 2 (removal step).
  std::vector<int32_t> stamp1, stamp2;
  int32_t stampCount = 0;
  // Storage of released records, reused by the next ones of the same size
  // (records are built with non-decreasing lengths, so one size is enough).
  std::vector<std::unique_ptr<unsigned char[]>> spare;
  size_t spareBytes = 0;
  // Record bookkeeping, a few additions per record built or released.
  // recordBytesLive is the memory the records hold, which the run's memory
  // admission counts (and the tests read to see that a run releases every
  // record); recordsBuilt and recordBytesPeak serve only the benchmark, which
  // sizes the floor it compares with from them (handed on in MatchResult).
  int64_t recordsBuilt = 0;
  int64_t recordBytesLive = 0, recordBytesPeak = 0;
  // Checked in every long loop of the run (it throws Interrupted).
  InterruptPoll *interrupt = &InterruptPoll::never();
};

// The solution lists and the best solution.  sizes/members may be null (the
// host did not ask for them): the counters still run.  Solutions are listed
// while they fit entirely (a size in `sizes` and all members in `members`);
// after the first one that does not fit, no further solution is listed, but
// every finished solution still competes for the best.
struct SolutionLists {
  double *sizes = nullptr;    // kSolSizesCapacity entries
  double *members = nullptr;  // kSolMembersCapacity entries
  int32_t nSol = 0;           // solutions listed
  int32_t nSolEntry = 0;      // members listed
  int64_t nFinished = 0;      // solutions finished, listed or not
  bool full = false;          // some finished solution was not listed
};

// ---- record operations (exposed for tests) ----

// Gives rec storage for n-long arrays and len members.
void allocateCluster(ParticleRun &run, cluster &rec, int32_t n, int32_t len);
void releaseCluster(ParticleRun &run, cluster &rec);
void freeClusters(ParticleRun &run, std::vector<cluster> &records, int32_t k);

// Fills run.confInfo from the n x nGroup1 and n x nGroup2 0/1 matrices
// (column-major).  Returns the first position of groupRef that is still -1
// (0..2n-1), or -1 when every candidate has a group in both lists.
int32_t setGroupList(ParticleRun &run, const int32_t *groupMat1, const int32_t *groupMat2);
void freeGroupList(ParticleRun &run);

void setCluster(ParticleRun &run, int32_t a, int32_t count, cluster &rec);
// propose = false leaves cdf unset, for a record whose cdf is rebuilt (by
// the removal step) before any draw.
void setCluster2(ParticleRun &run, int32_t a, int32_t count, cluster &rec, const cluster &parent,
                 bool propose = true);
// dst may be src (the record is changed in place).
void desetCluster(ParticleRun &run, int32_t a, int32_t pos, double x, int32_t i, std::vector<cluster> &src,
                  std::vector<cluster> &dst);
void desample(ParticleRun &run, std::vector<cluster> &src, std::vector<cluster> &dst);

int32_t sample(const double *cdf, int32_t k, RandomSource &rng);
double getTemperT(const ParticleRun &run);

// Row i of combMat (nParticle x l, column-major) becomes clusters[row]'s
// members with a inserted in order.
void insertNew(const ParticleRun &run, int32_t a, int32_t row, int32_t *combMat, int32_t i);
// Stable LSD radix sort of the rows of combMat (nParticle x l) over the
// columns 0, 1, ..., l-1 with n buckets: the last column is the primary key,
// rows that are equal keep ascending particle order.
std::vector<int32_t> radixSort(const ParticleRun &run, const int32_t *combMat);
bool isEqualComb(const ParticleRun &run, const int32_t *combMat, int32_t e, int32_t f);
int32_t countUnique(const int32_t *values, int32_t k, std::vector<int32_t> &counts);
void group(ParticleRun &run, std::vector<int32_t> &first, std::vector<cluster> &records);
void group2(ParticleRun &run, std::vector<int32_t> &draws, std::vector<cluster> &records,
            const std::vector<int32_t> &uniqParent, const std::vector<int32_t> &uniqMatch, bool propose = true);
int32_t makeClusterId(ParticleRun &run, int32_t *particleCluster, std::vector<cluster> &records,
                      cluster &bestCluster, SolutionLists &sol);
// cdf0 of the first draw (n entries).
std::vector<double> initDistribution(const ParticleRun &run);

// ---- the run ----

struct MatchProblem {
  const double *M = nullptr;  // n x n
  int32_t n = 0;
  const int32_t *groupMat1 = nullptr;  // n x nGroup1
  int32_t nGroup1 = 0;
  const int32_t *groupMat2 = nullptr;  // n x nGroup2
  int32_t nGroup2 = 0;
  const int32_t *rankM = nullptr;  // nWindow x n, entries in 0..n-1
  int32_t nWindow = 0;
  int32_t nParticle = 0;  // >= 1
  double temperature = 1.0;  // not 0, not NaN
  int32_t maxLength = kMaxSolutionLength;  // the run ends when l exceeds this at an iteration's start
  // When set, the run asks it for its working set before the particle arrays
  // exist and before each iteration (the particles and the records the
  // iteration may build), and ends with outOfMemory when refused.
  // heldBytes: what the caller holds for the run already (its outputs).
  const MemoryBudget *memory = nullptr;
  uint64_t heldBytes = 0;
};

struct MatchResult {
  MatchStatus status = MatchStatus::ok;
  int32_t missingGroupAt = -1;  // for missingGroup: the groupRef position (m or n + m)
  std::vector<int32_t> best;    // members of the best finished solution (may be empty)
  double bestScore = -1.0;
  int32_t iterations = 0;
  // For the benchmark's floor (see ParticleRun): records built, the peak of
  // record bytes alive at once, and the bytes of one record's n-long arrays.
  int64_t recordsBuilt = 0;
  int64_t recordBytesPeak = 0;
  int64_t recordBytesEach = 0;
  uint64_t workingSet = 0;      // the largest working set checked with problem.memory
  uint64_t memoryNeeded = 0, memoryAvailable = 0;  // for outOfMemory: asked and available bytes
};

// Runs the whole search.  bestMatch (n entries, zero-filled by the caller) may
// be null; sol receives the solution lists.  Expects the inputs to satisfy the
// contracts above (the gateway checks them).  `interrupt` is checked in every
// long loop; when it throws Interrupted, bestMatch and sol are partly written.
MatchResult particleMatch(const MatchProblem &problem, RandomSource &rng, MatchNotices &notices,
                          double *bestMatch, SolutionLists &sol, InterruptPoll &interrupt = InterruptPoll::never());

#endif
