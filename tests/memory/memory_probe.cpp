// One gateway call in a process of its own, for comparing the working set a
// plug-in admitted with the memory the call really took: the process's peak
// resident set (VmHWM), reset after the inputs are built, less the resident
// set it had then.  No cap and no address-space limit: the plug-in meets the
// machine as it is.
//
// Usage: memory_probe --list      the cases, one name a line
//        memory_probe CASE        prints "admitted=<bytes> measured=<bytes> outcome=<id or ok> over=<factor>"
//        memory_probe CASE CAP    the same with the test host's memory cap set to CAP bytes
#include "host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace mexhost;

namespace {

struct Case {
  const char *name, *gateway;
  int nlhs;
  bool refused;  // the call is to be refused (left out of --list)
  std::function<std::vector<Array>()> inputs;
  // How many times the measured peak (plus 16 MB) the admitted working set
  // may be: 2, or more where the estimate is a bound the shape cannot reach.
  double over = 2;
};

Array randomPoints(size_t N, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> v(2 * N);
  for (double &x : v) x = u(rng);
  return doubleMatrix(N, 2, v);
}

template <class... A>
std::vector<Array> list(A &&...a) {
  std::vector<Array> v;
  (v.push_back(std::forward<A>(a)), ...);
  return v;
}

Array oneCell(Array item) {
  std::vector<Array> items;
  items.push_back(std::move(item));
  return cellMatrix(1, 1, std::move(items));
}

// A column 1..K of node numbers and one of equal weights.
Array nodeColumn(size_t K) {
  std::vector<double> v(K);
  for (size_t k = 0; k < K; ++k) v[k] = static_cast<double>(k + 1);
  return columnVector(v);
}

// An index-coded rows x cols 0/1 matrix with a one at every (r, c) where r
// is a multiple of `rowStep` (1-based r = 1, 1 + rowStep, ...).
Array codedOnes(size_t rows, size_t cols, size_t rowStep) {
  std::vector<double> coded;
  for (size_t c = 0; c < cols; ++c)
    for (size_t r = 0; r < rows; r += rowStep) coded.insert(coded.end(), {static_cast<double>(r + 1), static_cast<double>(c + 1)});
  coded.insert(coded.end(), {static_cast<double>(rows), static_cast<double>(cols)});
  return doubleMatrix(2, coded.size() / 2, coded);
}

// point_match_engine on N1 random points and N2 of them (or random
// ones, when N2 > N1), with match_point_sets' default settings.
std::vector<Array> engineCall(size_t N1, size_t N2, const char *method) {
  return list(randomPoints(N1, 11), randomPoints(N2, 12),
              rowVector({NAN, NAN, 2500, 1, 60, 10, 3000, 20, 1, 1e-9, 0}), stringArray(method));
}

// Lopsided shapes, each large enough (hundreds of MB) that the process's own
// memory is noise: a second point set of one point, a long history, a huge
// node count with one edge, one group or cluster holding millions of nodes.
const std::vector<Case> &cases() {
  static const std::vector<Case> all = {
      {"PairScore_N2_1", "PairScore", 1, false, [] { return list(randomPoints(5000, 1), randomPoints(1, 2), doubleScalar(1)); }},
      {"StretchPairList_N2_1", "StretchPairList", 1, false,
       [] { return list(randomPoints(3000, 3), randomPoints(1, 4), rowVector({1e6, 1})); }},
      {"StretchPairList_N1_1", "StretchPairList", 1, false,
       [] { return list(randomPoints(1, 5), randomPoints(3000, 6), rowVector({1e6, 1})); }},
      {"sinkhorn_balance_long_history", "sinkhorn_balance", 2, false,
       [] { return list(doubleMatrix(1, 1, {2}), doubleScalar(0), doubleScalar(1 << 24)); }},
      {"sinkhorn_balance_tall", "sinkhorn_balance", 2, false,
       [] { return list(doubleMatrix(20000000, 1), doubleScalar(0), doubleScalar(3)); }},
      {"FitnessDynamics_huge_n", "FitnessDynamics", 2, false,
       [] { return list(doubleMatrix(1, 3, {1, 2, 1}), rowVector({20000000, 1e-6})); }},
      {"NeighbourRank_one_huge_group", "NeighbourRank", 1, false,
       [] { return list(doubleMatrix(1, 3, {1, 2, 1}), oneCell(nodeColumn(10000000)), rowVector({10000000, 5})); }},
      {"CliqueHarvest_one_huge_cluster", "CliqueHarvest", 1, false, [] {
         const size_t K = 5000000;
         return list(doubleMatrix(1, 3, {1, 2, 1}), oneCell(nodeColumn(K)),
                     oneCell(columnVector(std::vector<double>(K, 1.0 / K))), doubleScalar(static_cast<double>(K)));
       }},
      {"ParticleMatch_many_particles", "ParticleMatch", 3, false, [] {
         // 150 candidates, none excluding another; ten thousand particles.
         const size_t n = 150;
         std::vector<double> M(n * n, 1.0);
         for (size_t a = 0; a < n; ++a) M[a + n * a] = 0.0;
         std::vector<int32_t> g(n * n, 0), rank(3 * n);
         for (size_t a = 0; a < n; ++a) g[a + n * a] = 1;
         for (size_t a = 0; a < n; ++a)
           for (size_t w = 0; w < 3; ++w) rank[w + 3 * a] = static_cast<int32_t>((a + 1 + w) % n);
         return list(doubleMatrix(n, n, M), int32Matrix(n, n, g), int32Matrix(n, n, g), int32Matrix(3, n, rank),
                     int32Matrix(1, 1, {10000}), doubleScalar(1), doubleScalar(5));
       }},
      {"ParticleMatch_one_huge_group", "ParticleMatch", 3, false, [] {
         // 400 candidates all in one group of P, each alone in Q; two million particles.
         const size_t n = 400;
         std::vector<double> M(n * n, 1.0);
         for (size_t a = 0; a < n; ++a) M[a + n * a] = 0.0;
         std::vector<int32_t> g1(n, 1), g2(n * n, 0), rank(3 * n);
         for (size_t a = 0; a < n; ++a) g2[a + n * a] = 1;
         for (size_t a = 0; a < n; ++a)
           for (size_t w = 0; w < 3; ++w) rank[w + 3 * a] = static_cast<int32_t>((a + 1 + w) % n);
         return list(doubleMatrix(n, n, M), int32Matrix(n, 1, g1), int32Matrix(n, n, g2), int32Matrix(3, n, rank),
                     int32Matrix(1, 1, {2000000}), doubleScalar(1), doubleScalar(5));
       },
       // Every particle's arrays are counted, but with one candidate per
       // solution the run keeps few distinct ones.
       8},
      // The assignment's working copy and its per-line records on one long
      // row and on one long column of ties (the exact-order solver answers).
      {"hungarianAssign_one_row", "hungarianAssign", 2, false, [] { return list(doubleMatrix(1, 1000000)); }},
      {"hungarianAssign_one_column", "hungarianAssign", 2, false, [] { return list(doubleMatrix(2000000, 1)); }},
      {"ModeSweep_huge_n", "ModeSweep", 3, false, [] {
         return list(doubleMatrix(1, 3, {1, 2, 1}), cellMatrix(0, 0), oneCell(doubleMatrix(1, 2, {1, 1})),
                     doubleScalar(20000000));
       }},
      {"balanceWithSlack_every_entry_its_group", "balanceWithSlack", 1, false, [] {
         const size_t N = 10000000;
         std::vector<int32_t> order(N);
         for (size_t k = 0; k < N; ++k) order[k] = static_cast<int32_t>(k);
         return list(doubleMatrix(N, 1, std::vector<double>(N, 2.0)), int32Matrix(N, 1, order), int32Matrix(N, 1, order),
                     int32Matrix(N, 1, order), int32Matrix(N, 1, order), doubleScalar(0), doubleScalar(0),
                     doubleScalar(1), int32Matrix(1, 1, {2}));
       }},
      // A column of ones and a row of ones, 5000 and 10000 listed ones making a
      // 5000 x 10000 product.
      {"edgeProduct_outer_product", "edgeProduct", 1, false, [] {
         return list(codedOnes(5000, 1, 1), doubleMatrix(1, 1, {3}), codedOnes(1, 10000, 1));
       }},
      // The products at one position in every 512 rows of each column: a
      // pattern of about 1 / 512 of the output that writes every page of it.
      {"edgeProductMasked_sparse_pattern", "edgeProductMasked", 1, false, [] {
         return list(doubleMatrix(5000, 1, std::vector<double>(5000, 1.0)), doubleMatrix(1, 1, {3}),
                     doubleMatrix(1, 10000, std::vector<double>(10000, 1.0)), codedOnes(5000, 10000, 512));
       }},
      {"edgeProductMaskedWeighted_sparse_pattern", "edgeProductMaskedWeighted", 1, false, [] {
         return list(doubleMatrix(4000, 1, std::vector<double>(4000, 1.0)), doubleMatrix(1, 1, {3}),
                     doubleMatrix(1, 5000, std::vector<double>(5000, 1.0)), codedOnes(4000, 5000, 512),
                     doubleMatrix(4000, 5000));
       }},
      // Ten million listed ones, all at (1, 1) of a 1 x 1 pattern.
      {"edgeProductMaskedTrace_long_pattern", "edgeProductMaskedTrace", 1, false, [] {
         const size_t K = 10000000;
         std::vector<double> coded(2 * (K + 1), 1.0);
         return list(doubleMatrix(1, 1, {1}), doubleMatrix(1, 1, {3}), doubleMatrix(1, 1, {1}),
                     doubleMatrix(2, K + 1, coded), doubleMatrix(1, 1, {2}));
       }},
      {"lowerhalf_product_no_entries", "lowerhalf_product", 1, false,
       [] { return list(doubleMatrix(20000000, 1), sparseMatrix(20000000, 20000000, {})); }},
      // The output keeps A's capacity: a complex row of ten million entries.
      {"diagSandwich_complex_row", "diagSandwich", 1, false, [] {
         const size_t K = 10000000;
         std::vector<Triplet> entries(K);
         for (size_t k = 0; k < K; ++k) entries[k] = {0, k, 1.0, 2.0};
         return list(sparseMatrix(1, K, std::move(entries), true), doubleMatrix(0, 0),
                     doubleMatrix(1, K, std::vector<double>(K, 0.5)));
       }},
      {"palette_to_rgb_uint8", "palette_to_rgb", 1, false,
       [] { return list(numericArray(mxUINT8_CLASS, {10000, 10000}), doubleMatrix(256, 3)); }},
      {"point_match_engine_100_20", "point_match_engine", 5, false, [] { return engineCall(100, 20, "auto"); }},
      {"point_match_engine_150_150", "point_match_engine", 5, false, [] { return engineCall(150, 150, "auto"); }},
      {"point_match_engine_3_3000", "point_match_engine", 5, false, [] { return engineCall(3, 3000, "auto"); }},
      {"point_match_engine_50_40_particles", "point_match_engine", 5, false, [] { return engineCall(50, 40, "particles"); }},
      {"point_match_engine_120_120_dense", "point_match_engine", 5, false, [] { return engineCall(120, 120, "dense"); }},
      {"point_match_engine_120_120_spectral", "point_match_engine", 5, false, [] { return engineCall(120, 120, "spectral"); }},
      // Refused under a cap: 400 + 400 points, whose scale search alone would
      // build affinities of hundreds of millions of entries (16 GB at its peak).
      {"point_match_engine_400_400", "point_match_engine", 4, true, [] { return engineCall(400, 400, "auto"); }},
      // Refused: every one of about 4e9 pairs scores.
      {"StretchPairList_every_pair_scores", "StretchPairList", 1, true,
       [] { return list(randomPoints(300, 7), randomPoints(300, 8), rowVector({1e6, 1})); }},
  };
  return all;
}

// A field of /proc/self/status in bytes (its value is in kB).
long long statusBytes(const char *key) {
  std::FILE *f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long long kb = -1;
  const size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, n) == 0 && line[n] == ':') kb = std::atoll(line + n + 1);
  std::fclose(f);
  return kb < 0 ? -1 : kb * 1024;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && std::string(argv[1]) == "--list") {
    for (const Case &c : cases())
      if (!c.refused) std::printf("%s\n", c.name);
    return 0;
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: memory_probe --list | memory_probe CASE [CAP]\n");
    return 2;
  }
  for (const Case &c : cases()) {
    if (c.name != std::string(argv[1])) continue;
    Plugin plugin(c.gateway);
    std::vector<Array> inputs = c.inputs();
    std::vector<const mxArray *> raw;
    for (const Array &a : inputs) raw.push_back(a.get());
    CallOptions options;
    options.checkInputs = false;  // a copy of the inputs would count as the call's
    if (argc == 3) options.memoryCap = std::strtoull(argv[2], nullptr, 10);
    // Writing 5 to clear_refs resets VmHWM to the current resident set.
    if (std::FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    const long long before = statusBytes("VmRSS");
    CallResult r = plugin.call(c.nlhs, raw, options);
    const long long peak = statusBytes("VmHWM");
    std::printf("admitted=%llu measured=%lld outcome=%s over=%g\n", static_cast<unsigned long long>(r.workingSet),
                peak - before, r.failed ? r.id.c_str() : "ok", c.over);
    if (r.failed) std::printf("message=%s\n", r.message.c_str());
    return 0;
  }
  std::fprintf(stderr, "memory_probe: no case %s\n", argv[1]);
  return 2;
}
