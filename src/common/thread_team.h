// Starting the threads of one call together.
#ifndef COMMON_THREAD_TEAM_H
#define COMMON_THREAD_TEAM_H

#include <atomic>
#include <thread>
#include <vector>

// Runs work(t) for t = 0 .. threads-1: t = 0 on the calling thread, the others
// on threads of their own.  No member starts its work before every thread has
// been started, so a team that cannot be completed runs nothing: the threads
// already started return at once, and the call returns false (the caller then
// does the work another way).  Otherwise it returns true after every member
// has ended.  `work` catches what it throws: the call joins the threads only
// after work(0) returns.
template <class Work>
bool runTogether(int threads, Work &&work) {
  std::atomic<int> gate{0};  // 0: wait, 1: run, 2: return
  auto member = [&](int t) {
    int state;
    while ((state = gate.load(std::memory_order_acquire)) == 0) std::this_thread::yield();
    if (state == 1) work(t);
  };
  std::vector<std::thread> team;
  try {
    team.reserve(static_cast<size_t>(threads > 1 ? threads - 1 : 0));
    for (int t = 1; t < threads; ++t) team.emplace_back(member, t);
  } catch (...) {
    gate.store(2, std::memory_order_release);
    for (std::thread &th : team) th.join();
    return false;
  }
  gate.store(1, std::memory_order_release);
  work(0);
  for (std::thread &th : team) th.join();
  return true;
}

#endif
