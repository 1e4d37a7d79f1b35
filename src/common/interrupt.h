// Interrupt polling for long kernel loops.
//
// Contract:
//  - A kernel whose loops can run for more than about 0.1 s takes an
//    `InterruptPoll &` (its last parameter, defaulting to one that never
//    interrupts) and calls `check(work)` at loop boundaries, where `work` is
//    a rough count of the element operations done since its previous call
//    (one unit is about a nanosecond of simple arithmetic).
//  - check() is cheap: it only counts, and asks the real source on its first
//    call and then each time `workPerCheck` units have accumulated.  When the
//    source answers true, check() throws `Interrupted`, and it throws again on
//    every later call.
//  - Kernels keep their working memory in objects that free it when
//    destroyed, so the throw releases it; nothing they wrote into caller
//    memory counts as a result.  The caller (a gateway or a binding) catches
//    `Interrupted` and ends the call with its own interrupt error.
//  - The source is a plain function with a context pointer.  It runs on the
//    kernel's thread, so a caller that runs kernels on several threads at
//    once gives each call its own InterruptPoll (the object is not shared:
//    it holds the work counter), and makes the source itself thread-safe.
//  - An InterruptPoll without a source never interrupts and is never written,
//    so the shared `never()` object is safe on any thread.
//  - `Interrupted` does not derive from std::exception, so no handler written
//    for library errors takes it by accident.
#ifndef COMMON_INTERRUPT_H
#define COMMON_INTERRUPT_H

#include <cstdint>

// Thrown by InterruptPoll::check once an interrupt is pending.
struct Interrupted {};

// For a function that holds a hot loop and runs between two checks: kept out
// of line, the loop compiles as it does with no check beside it (inlined into
// a loop that also checks, whose exception path the compiler must keep, some
// loops ran at half speed).
#if defined(__GNUC__)
#define INTERRUPT_OUT_OF_LINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define INTERRUPT_OUT_OF_LINE __declspec(noinline)
#else
#define INTERRUPT_OUT_OF_LINE
#endif

class InterruptPoll {
 public:
  using Source = bool (*)(void *context);

  // About 65 microseconds of simple element work between two questions to
  // the source: far below the 0.2 s a user waits, and rare enough that even a
  // source costing a microsecond adds under 2%.
  static constexpr uint64_t kDefaultWorkPerCheck = uint64_t(1) << 16;

  InterruptPoll() = default;
  explicit InterruptPoll(Source source, void *context = nullptr, uint64_t workPerCheck = kDefaultWorkPerCheck)
      : source_(source), context_(context), workPerCheck_(workPerCheck > 0 ? workPerCheck : 1) {}

  // A poll that never interrupts (shared, never written).
  static InterruptPoll &never() {
    static InterruptPoll none;
    return none;
  }

  // Counts `work` units and throws Interrupted when the source reports an
  // interrupt (asked on the first call and every workPerCheck units).
  void check(uint64_t work = 1) {
    if (!source_) return;
    if (budget_ > work) {
      budget_ -= work;
      return;
    }
    ask();
  }

  // True once the source has reported an interrupt (check() has thrown).
  bool interrupted() const { return interrupted_; }

  // How many times the source has been asked.
  uint64_t questions() const { return questions_; }

 private:
  void ask() {
    budget_ = workPerCheck_;
    ++questions_;
    if (interrupted_ || source_(context_)) {
      interrupted_ = true;
      throw Interrupted{};
    }
  }

  Source source_ = nullptr;
  void *context_ = nullptr;
  uint64_t workPerCheck_ = kDefaultWorkPerCheck;
  uint64_t budget_ = 0;  // 0: the next check asks the source
  uint64_t questions_ = 0;
  bool interrupted_ = false;
};

#endif
