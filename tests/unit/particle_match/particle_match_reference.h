// The particle search written out literally, for tests only: dense proposal
// arrays, bucket chains of LLNode for the combination sort, the full n x n
// scratch matrix of the first draw, a linear scan for every draw, fresh
// records for the removal step.  The kernel must give exactly the same
// outputs and take exactly the same values from the generator.
#ifndef PARTICLE_MATCH_PARTICLE_MATCH_REFERENCE_H
#define PARTICLE_MATCH_PARTICLE_MATCH_REFERENCE_H

#include "particle_match/particle_match.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace reference {

// One distinct partial matching and the particles that share it. matchList holds the members in
// ascending order, available marks with 1 the candidates that conflict with no member, gain[i] is
// what adding i would bring to score, and cdf is the distribution of the next proposal. A record
// is terminal when nothing is available.
struct Rec {
  int count = 0;
  std::vector<int> matchList;
  std::vector<int> available;
  std::vector<double> gain, cdf;
  double score = 0.0;
  bool terminal = false;
};

// Each bucket begins with a dummy node, so insertion needs no case for an empty bucket, and
// readers have to start at head->next.
struct LLNode {
  int id = 0;
  LLNode *next = nullptr;
};

struct Outputs {
  std::vector<double> bestMatch, solSizes, solMembers;
  std::string printed;
  // Number of values taken from the generator. The tests compare it, because an extra unused draw
  // would shift the later ones without showing in the outputs of a short run.
  int64_t draws = 0;
};

struct Run {
  const MatchProblem &pb;
  RandomSource &rng;
  Outputs &out;
  // l is the member count shared by the current records, and sorting, removal and solution listing
  // read it, so go changes it before or after those steps with care. nParticle shrinks as
  // particles finish.
  int n, nWindow, nParticle, l = 1, nNewCluster = 0;
  double temperature;
  std::vector<Rec> clusters;
  std::vector<std::vector<int>> groupList1, groupList2;
  std::vector<int> groupRef;
  int nSol = 0, nSolEntry = 0;
  // Set when a solution does not fit and not cleared again, so a shorter solution that would still
  // fit later is left out as well.
  bool full = false;

  Run(const MatchProblem &p, RandomSource &r, Outputs &o)
      : pb(p), rng(r), out(o), n(p.n), nWindow(p.nWindow), nParticle(p.nParticle), temperature(p.temperature) {}

  double M(int r, int c) const { return pb.M[r + static_cast<size_t>(n) * c]; }

  // Finds the first entry with x <= cdf. For cdf {0, 0.5, 1}, x = 0.5 gives 1 and x = 0.6 gives 2.
  // Zero is treated apart because x <= 0 would pick entry 0 even at probability 0; here it gives
  // 1. If rounding left the last entry below x, the last index is returned.
  int sample(const std::vector<double> &cdf, int k) {
    ++out.draws;
    double x = static_cast<double>(rng.next()) / rng.randMax();
    if (x != 0) {
      for (int i = 0; i < k; ++i)
        if (x <= cdf[i]) return i;
    } else {
      for (int i = 0; i < k; ++i)
        if (cdf[i] > 0) return i;
    }
    return k - 1;
  }

  bool setGroupList() {
    // The first n entries hold the group of each candidate in the first grouping and the next n
    // its group in the second. The -1 marks candidates not yet placed, and both halves must be
    // filled.
    groupRef.assign(2 * n, -1);
    groupList1.assign(pb.nGroup1, {});
    groupList2.assign(pb.nGroup2, {});
    for (int g = 0; g < pb.nGroup1; ++g)
      for (int m = 0; m < n; ++m)
        if (pb.groupMat1[m + static_cast<size_t>(n) * g] == 1) groupList1[g].push_back(m), groupRef[m] = g;
    for (int g = 0; g < pb.nGroup2; ++g)
      for (int m = 0; m < n; ++m)
        if (pb.groupMat2[m + static_cast<size_t>(n) * g] == 1) groupList2[g].push_back(m), groupRef[n + m] = g;
    for (int m = 0; m < 2 * n; ++m)
      if (groupRef[m] == -1) {
        out.printed += "error in groupRef\n";
        return false;
      }
    return true;
  }

  // Weighs the available candidates in window column w by exp(v / temperature) and turns the
  // weights into rec.cdf. rec.available and rec.terminal must be set first, and so must whatever v
  // reads, such as rec.gain.
  void proposal(Rec &rec, int w, const std::function<double(int)> &v) {
    std::vector<double> p(n, 0.0);
    for (int k = 0; k < nWindow; ++k) {
      int i = pb.rankM[k + static_cast<size_t>(nWindow) * w];
      if (rec.available[i] != 0) p[i] = std::exp(v(i) / temperature);
    }
    double s = 0;
    for (int i = 0; i < n; ++i) s += p[i];
    // exp() overflows for exponents above about 709. Subtracting the largest exponent keeps the
    // ratios: 800 and 799 become weights 1 and exp(-1), about 0.37.
    if (s == INFINITY) {  // overflow: scale by the largest window exponent
      double zmax = -INFINITY;
      for (int k = 0; k < nWindow; ++k) {
        int i = pb.rankM[k + static_cast<size_t>(nWindow) * w];
        if (rec.available[i] != 0) zmax = std::max(zmax, v(i) / temperature);
      }
      for (int k = 0; k < nWindow; ++k) {
        int i = pb.rankM[k + static_cast<size_t>(nWindow) * w];
        // The largest gets 1.0 directly, which also holds if zmax is infinite, where inf - inf
        // would give NaN.
        if (rec.available[i] != 0) p[i] = v(i) / temperature == zmax ? 1.0 : std::exp(v(i) / temperature - zmax);
      }
    }
    s = 0;
    for (int i = 0; i < n; ++i) s += p[i];
    // No weight is left when the window is empty, lists nothing available, or its weights
    // underflow. The proposal is then uniform over all available candidates, inside the window or
    // not.
    if (s == 0)
      for (int i = 0; i < n; ++i) p[i] = rec.available[i];
    if (!rec.terminal) {
      if (n == 1) {
        p[0] = 1;
      } else {
        double t = 0;
        for (int i = 0; i < n; ++i) t += p[i];
        if (t != 0)
          for (int i = 0; i < n; ++i) p[i] /= t;
      }
    }
    rec.cdf.assign(n, 0.0);
    rec.cdf[0] = p[0];
    for (int i = 1; i < n; ++i) rec.cdf[i] = rec.cdf[i - 1] + p[i];
    // The trailing entries equal to the final sum become exactly 1.0, so rounding cannot leave the
    // top of the range uncovered and candidates of probability 0 at the end are not drawn. A
    // terminal record has sums of 0 throughout, and all its entries become 1.0.
    double last = rec.cdf[n - 1];
    int j = -1;
    for (int i = n - 1; i >= 0; --i)
      if (rec.cdf[i] < last) {
        j = i;
        break;
      }
    for (int i = j + 1; i < n; ++i) rec.cdf[i] = 1.0;
  }

  static int sumOf(const std::vector<int> &v) {
    int s = 0;
    for (int x : v) s += x;
    return s;
  }

  void setCluster(int a, int count, Rec &rec) {
    rec.count = count;
    rec.matchList = {a};
    rec.score = 0.0;
    rec.gain.resize(n);
    // The gain is read from row a of M, while the proposal below weighs column a. The two differ
    // when the affinity is not symmetric, so they must not be merged.
    for (int i = 0; i < n; ++i) rec.gain[i] = M(a, i);
    rec.available.assign(n, 1);
    for (int c : groupList1[groupRef[a]]) rec.available[c] = 0;
    for (int c : groupList2[groupRef[n + a]]) rec.available[c] = 0;
    rec.terminal = sumOf(rec.available) == 0;
    proposal(rec, a, [&](int i) { return M(i, a); });
  }

  // Extends parent by candidate a. rec must be another record than parent, since its list is
  // cleared before the parent's is read.
  void setCluster2(int a, int count, Rec &rec, const Rec &parent) {
    rec.count = count;
    rec.matchList.clear();
    size_t k = 0;
    while (k < parent.matchList.size() && parent.matchList[k] <= a) rec.matchList.push_back(parent.matchList[k++]);
    rec.matchList.push_back(a);
    while (k < parent.matchList.size()) rec.matchList.push_back(parent.matchList[k++]);
    // The parent's gain at a already sums the affinity of a with the existing members, so no loop
    // over them is needed.
    rec.score = parent.score + parent.gain[a];
    rec.gain.resize(n);
    for (int i = 0; i < n; ++i) rec.gain[i] = parent.gain[i] + M(i, a);
    rec.available = parent.available;
    for (int c : groupList1[groupRef[a]]) rec.available[c] = 0;
    for (int c : groupList2[groupRef[n + a]]) rec.available[c] = 0;
    rec.terminal = sumOf(rec.available) == 0;
    // The window is that of the newest member a, but the weights use the gain over the whole
    // matching.
    proposal(rec, a, [&](int i) { return rec.gain[i]; });
  }

  // Writes record i of src without member a to dst. l must still be the length before the removal,
  // and dst must not be src, because D.matchList is cleared before S.matchList is read.
  void desetCluster(int a, int pos, double x, int i, const std::vector<Rec> &src, std::vector<Rec> &dst) {
    const Rec &S = src[i];
    Rec &D = dst[i];
    D.count = S.count;
    D.matchList.clear();
    for (int k = 0; k < l; ++k)
      if (k != pos) D.matchList.push_back(S.matchList[k]);
    D.score = S.score - x;
    D.gain.resize(n);
    for (int c = 0; c < n; ++c) D.gain[c] = S.gain[c] - M(c, a);
    D.available = S.available;
    // A candidate that shared a's first group comes back if no remaining member shares its second
    // group. With candidates 3i + j, removing 0 from {0, 4} frees 2, but 1 stays blocked because 4
    // also has j = 1. The next loop does the same with the groups swapped.
    for (int c : groupList1[groupRef[a]]) {
      bool ok = true;
      for (int r : D.matchList)
        if (groupRef[n + r] == groupRef[n + c]) ok = false;
      if (ok) D.available[c] = 1;
    }
    for (int c : groupList2[groupRef[n + a]]) {
      bool ok = true;
      for (int r : D.matchList)
        if (groupRef[r] == groupRef[c]) ok = false;
      if (ok) D.available[c] = 1;
    }
    D.terminal = false;
    // The removed candidate conflicts with none of the remaining members and should be available
    // again, so an empty set here means the bookkeeping disagrees.
    if (sumOf(D.available) == 0) {
      D.terminal = true;
      out.printed += "something wrong. in the desample function\n";
    }
    // The proposal window is now that of the smallest remaining member, so at least one member
    // must be left.
    proposal(D, D.matchList[0], [&](int c) { return D.gain[c]; });
  }

  void desample(const std::vector<Rec> &src, std::vector<Rec> &dst) {
    for (int i = 0; i < nNewCluster; ++i) {
      const Rec &S = src[i];
      int pos = 0;
      // Picks the member with the smallest gain. The strict comparison keeps the earliest one on
      // ties.
      for (int k = 1; k < l; ++k)
        if (S.gain[S.matchList[k]] < S.gain[S.matchList[pos]]) pos = k;
      desetCluster(S.matchList[pos], pos, S.gain[S.matchList[pos]], i, src, dst);
    }
  }

  // Appending at the tail keeps the order of arrival within a bucket, and the multi-pass sort
  // depends on that stability.
  static void LLInsert(std::vector<LLNode *> &tails, int b, int id) {
    LLNode *node = new LLNode;
    node->id = id;
    tails[b]->next = node;
    tails[b] = node;
  }
  static void freeLL(std::vector<LLNode *> &buckets) {
    for (LLNode *head : buckets)
      while (head) {
        LLNode *next = head->next;
        delete head;
        head = next;
      }
    buckets.clear();
  }

  // Sorts rows by column 0 first and column l - 1 last, so the last member weighs most: {1, 2}
  // comes before {0, 3}. Equal rows keep ascending particle order, which decides which particle
  // represents them later.
  std::vector<int> radixSort(const std::vector<int> &combMat) {
    auto fresh = [&](std::vector<LLNode *> &buckets, std::vector<LLNode *> &tails) {
      buckets.resize(n);
      tails.resize(n);
      for (int b = 0; b < n; ++b) buckets[b] = tails[b] = new LLNode;
    };
    std::vector<LLNode *> buckets, tails;
    fresh(buckets, tails);
    for (int i = 0; i < nParticle; ++i) LLInsert(tails, combMat[i], i);
    for (int c = 1; c < l; ++c) {
      std::vector<LLNode *> nb, nt;
      fresh(nb, nt);
      for (int b = 0; b < n; ++b)
        for (LLNode *node = buckets[b]->next; node; node = node->next)
          LLInsert(nt, combMat[node->id + static_cast<size_t>(nParticle) * c], node->id);
      freeLL(buckets);
      buckets = nb;
    }
    std::vector<int> order;
    for (int b = 0; b < n; ++b)
      for (LLNode *node = buckets[b]->next; node; node = node->next) order.push_back(node->id);
    freeLL(buckets);
    return order;
  }

  // Measures runs of equal neighbours, so v must be sorted. The first run is counted in advance,
  // and k must be at least 1.
  static int countUnique(const std::vector<int> &v, int k, std::vector<int> &counts) {
    counts.assign(1, 1);
    for (int i = 1; i < k; ++i)
      if (v[i] == v[i - 1])
        counts.back()++;
      else
        counts.push_back(1);
    return static_cast<int>(counts.size());
  }

  // Lists terminal records as solutions and returns how many particles they held. The particles of
  // the other records are packed from index 0: with counts 2 (terminal) and 3, the first three
  // entries become 1 and the result is 2. Entries after those are stale.
  int makeClusterId(std::vector<int> &particleCluster, const std::vector<Rec> &records, Rec &best, int &bestN) {
    int p = 0, finished = 0;
    for (int i = 0; i < nNewCluster; ++i) {
      const Rec &r = records[i];
      if (r.terminal) {
        if (!full && nSol < kSolSizesCapacity && nSolEntry + l <= kSolMembersCapacity) {
          out.solSizes[nSol] = l;
          for (int j = 0; j < l; ++j) out.solMembers[nSolEntry + j] = r.matchList[j];
          nSol++;
          nSolEntry += l;
        } else {
          full = true;
        }
        finished += r.count;
        // Strictly greater, so the first of several equal scores stays the best. go starts
        // best.score at -1, and matchings that score -1 or less are not taken.
        if (r.score > best.score) {
          best.matchList = r.matchList;
          best.score = r.score;
          bestN = l;
        }
      } else {
        for (int k = 0; k < r.count; ++k) particleCluster[p++] = i;
      }
    }
    return finished;
  }

  std::vector<double> initDistribution() {
    std::vector<double> E(static_cast<size_t>(n) * n);
    std::vector<char> zero(static_cast<size_t>(n) * n, 0);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) E[r + static_cast<size_t>(n) * c] = std::exp(M(r, c) / temperature);
    // Pairs inside a group conflict and get weight 0. The separate marks tell them from pairs
    // whose exponential merely underflowed to 0.
    for (auto *list : {&groupList1, &groupList2})
      for (auto &g : *list)
        for (int x : g)
          for (int y : g) E[x + static_cast<size_t>(n) * y] = 0, zero[x + static_cast<size_t>(n) * y] = 1;
    std::vector<double> colSum(n, 0.0), p(n);
    double total = 0;
    for (int c = 0; c < n; ++c) {
      for (int r = 0; r < n; ++r) colSum[c] += E[r + static_cast<size_t>(n) * c];
      total += colSum[c];
    }
    bool allowed = std::find(zero.begin(), zero.end(), 0) != zero.end();
    // A NaN total fails both comparisons, so it takes the fallbacks together with zero and
    // overflow.
    if (total > 0 && total < INFINITY) {
      for (int c = 0; c < n; ++c) p[c] = colSum[c] / total;
    } else if (allowed) {
      double zmax = -INFINITY;
      for (size_t k = 0; k < E.size(); ++k)
        if (!zero[k]) zmax = std::max(zmax, pb.M[k] / temperature);
      for (size_t k = 0; k < E.size(); ++k)
        E[k] = zero[k] ? 0.0 : (pb.M[k] / temperature == zmax ? 1.0 : std::exp(pb.M[k] / temperature - zmax));
      total = 0;
      for (int c = 0; c < n; ++c) {
        colSum[c] = 0;
        for (int r = 0; r < n; ++r) colSum[c] += E[r + static_cast<size_t>(n) * c];
        total += colSum[c];
      }
      for (int c = 0; c < n; ++c) p[c] = colSum[c] / total;
    } else {
      for (int c = 0; c < n; ++c) p[c] = 1.0 / n;
    }
    // Unlike the proposals, this table is not closed with 1.0, so a draw of exactly 1 can pass the
    // last entry and fall back to the last candidate.
    std::vector<double> cdf0(n);
    cdf0[0] = p[0];
    for (int c = 1; c < n; ++c) cdf0[c] = cdf0[c - 1] + p[c];
    return cdf0;
  }

  // Returns false when a candidate has no group.
  bool go() {
    out.bestMatch.assign(n, 0.0);
    out.solSizes.assign(kSolSizesCapacity, 0.0);
    out.solMembers.assign(kSolMembersCapacity, 0.0);
    if (!setGroupList()) return false;
    l = 1;
    std::vector<double> cdf0 = initDistribution();
    std::vector<int> first(nParticle);
    for (int j = 0; j < nParticle; ++j) first[j] = sample(cdf0, n);
    std::vector<int> particleCluster(nParticle, 0), newMatch(nParticle);
    Rec best;
    best.score = -1.0;
    int bestN = 0;
    // Sorting brings equal first draws together, so each distinct candidate gets one record with
    // its number of particles.
    std::sort(first.begin(), first.end());
    std::vector<int> counts;
    nNewCluster = countUnique(first, nParticle, counts);
    std::vector<Rec> records(nNewCluster);
    for (int k = 0, at = 0; k < nNewCluster; at += counts[k], ++k) setCluster(first[at], counts[k], records[k]);
    int finished = makeClusterId(particleCluster, records, best, bestN);
    if (finished > 0) {
      out.printed += "somethig wrong!\n";
      nParticle -= finished;
    }
    clusters = records;
    int t = 1;
    while (nParticle > 0) {
      if (l > pb.maxLength) {
        out.printed += "something wrong. " + std::to_string(l) + "-th iteration \n";
        break;
      }
      l = l + 1;
      // One row per particle and l columns, column-major with the current nParticle as row count,
      // so the indexing below must use the same value.
      std::vector<int> combMat(static_cast<size_t>(nParticle) * l);
      for (int i = 0; i < nParticle; ++i) {
        int row = particleCluster[i];
        // Proposals for all particles are drawn before the first resampling draw. Interleaving
        // them would give each value of the generator another role.
        newMatch[i] = sample(clusters[row].cdf, n);
        const std::vector<int> &ml = clusters[row].matchList;
        size_t k = 0;
        int c = 0;
        while (k < ml.size() && ml[k] <= newMatch[i]) combMat[i + static_cast<size_t>(nParticle) * c++] = ml[k++];
        combMat[i + static_cast<size_t>(nParticle) * c++] = newMatch[i];
        while (k < ml.size()) combMat[i + static_cast<size_t>(nParticle) * c++] = ml[k++];
      }
      std::vector<int> order = radixSort(combMat);
      // Two parents can reach the same combination, as {1} adding 2 and {2} adding 1. The first in
      // sorted order, hence the lowest particle index, supplies the parent and the match for all
      // of them.
      std::vector<int> uniqParent{particleCluster[order[0]]}, uniqMatch{newMatch[order[0]]};
      for (int i = 1; i < nParticle; ++i) {
        bool same = true;
        for (int c = 0; c < l; ++c)
          if (combMat[order[i - 1] + static_cast<size_t>(nParticle) * c] !=
              combMat[order[i] + static_cast<size_t>(nParticle) * c])
            same = false;
        if (!same) uniqParent.push_back(particleCluster[order[i]]), uniqMatch.push_back(newMatch[order[i]]);
      }
      int u = static_cast<int>(uniqParent.size());
      double mean = 0;
      for (int k = 0; k < u; ++k) mean += clusters[uniqParent[k]].score;
      mean = mean / u;
      // Dividing by u keeps the sum of u capped weights at about 1.7e308, still finite.
      double cap = 1.7e308 / u;
      std::vector<double> w(u), cw(u);
      for (int k = 0; k < u; ++k) {
        const Rec &P = clusters[uniqParent[k]];
        double s = 0;
        for (int m : P.matchList) s += M(uniqMatch[k], m);
        // Subtracting the mean parent score shifts every exponent alike, so the normalised weights
        // stay the same while the exponents stay smaller.
        double g = (P.score - mean + s) / temperature;
        if (g > std::log(cap)) {
          out.printed += "numerical problem1 in Kestrel-new\n";
          w[k] = cap;
        } else if (g < std::log(1.7e-308)) {
          w[k] = 0;
        } else {
          w[k] = std::exp(g);
        }
      }
      double s = 0;
      for (double x : w) s += x;
      // Sums this small are replaced by uniform weights, so the later division does not run on
      // values close to underflow.
      if (s < 1e-5) {
        out.printed += "numerical problem2 in Kestrel-new\n";
        for (double &x : w) x = 1.0 / u;
      } else if (u == 1) {
        w[0] = 1;
      } else if (s != 0) {
        for (double &x : w) x /= s;
      }
      cw[0] = w[0];
      for (int k = 1; k < u; ++k) cw[k] = cw[k - 1] + w[k];
      std::vector<int> draws(nParticle);
      for (int j = 0; j < nParticle; ++j) draws[j] = sample(cw, u);
      std::sort(draws.begin(), draws.end());
      nNewCluster = countUnique(draws, nParticle, counts);
      records.assign(nNewCluster, Rec{});
      // A draw is an index into the distinct combinations, which leads to the added match and to
      // the parent record. clusters has to stay untouched until these records are built.
      for (int k = 0, at = 0; k < nNewCluster; at += counts[k], ++k)
        setCluster2(uniqMatch[draws[at]], counts[k], records[k], clusters[uniqParent[draws[at]]]);
      finished = makeClusterId(particleCluster, records, best, bestN);
      nParticle -= finished;
      // Every second iteration removes one member again, so l after iterations 1 to 5 is 2, 2, 3,
      // 3, 4. The removal runs after the solutions are listed, since it changes both the records
      // and l.
      if (t % 2 == 0) {
        std::vector<Rec> fresh(nNewCluster);
        desample(records, fresh);
        l = l - 1;
        clusters = fresh;
      } else {
        clusters = records;
      }
      t++;
    }
    for (int i = 0; i < bestN; ++i) out.bestMatch[best.matchList[i]] += 1.0;
    return true;
  }
};

inline bool particleMatch(const MatchProblem &pb, RandomSource &rng, Outputs &out) {
  Run run(pb, rng, out);
  return run.go();
}

}  // namespace reference

#endif
