// One gateway call in a process of its own, for comparing the working set a
// plug-in admitted with the memory the call really took: the process's peak
// resident set (VmHWM), reset after the inputs are built, less the resident
// set it had then.  No cap and no address-space limit: the plug-in meets the
// machine as it is.
//
// Usage: memory_probe --list      the cases, one name a line
//        memory_probe CASE        prints "admitted=<bytes> measured=<bytes> outcome=<id or ok> over=<factor>"
#include "host.h"

#include <cstdio>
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
  if (argc != 2) {
    std::fprintf(stderr, "usage: memory_probe --list | memory_probe CASE\n");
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
