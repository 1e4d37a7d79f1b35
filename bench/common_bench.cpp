// quickSortDescending on the lists that make the classic procedure quadratic,
// and on distinct random keys against std::sort.
#include "bench_report.h"
#include "common/graph_records.h"

#include <algorithm>
#include <random>
#include <vector>

int main() {
  const int32_t n = 1000000;
  std::mt19937_64 rng(7);
  auto timeSort = [&](const std::vector<WeightedEdge> &input) {
    return bestSeconds(3, [&] {
      std::vector<WeightedEdge> list = input;
      quickSortDescending(list.data(), 0, n - 1);
    });
  };
  std::vector<WeightedEdge> equal(n), binary(n), random(n);
  for (int32_t k = 0; k < n; ++k) {
    equal[k] = {k, 0, 1.0};
    binary[k] = {k, 0, static_cast<double>(rng() % 2)};
    random[k] = {k, 0, std::uniform_real_distribution<double>(0, 1)(rng)};
  }
  double stdSort = bestSeconds(3, [&] {
    std::vector<WeightedEdge> list = random;
    std::sort(list.begin(), list.end(), [](const WeightedEdge &a, const WeightedEdge &b) { return a.weight > b.weight; });
  });
  // The bar for the two tie-heavy lists is one second; the peer column holds it.
  benchReport("quickSortDescending 1e6 equal keys", timeSort(equal), "bar: 1 s", 1.0, 1.0);
  benchReport("quickSortDescending 1e6 keys in {0,1}", timeSort(binary), "bar: 1 s", 1.0, 1.0);
  benchReport("quickSortDescending 1e6 distinct keys", timeSort(random), "std::sort", stdSort, 1.5);
  return 0;
}
