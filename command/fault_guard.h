// The one fault policy. Each step of a command that can fault runs under a guard; the
// floating-point faults flagged by every thread that did the step's work become the step's error
// (EInvalidOp, EZeroDivide or EOverflow, in that precedence). Kernels never touch the flags:
// a kernel that cleared them would erase a fault its caller has not looked at yet.
//
// The flags belong to each thread. The guard clears the flags of the thread that makes it; a
// worker thread that does part of the step clears its own at its start and hands them to the
// guard at its end (TGuardedThread does both); Check() adds the calling thread's flags and raises.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/fpu.h"

class TFaultGuard {
 public:
  TFaultGuard() { ClearFloatingPointFaults(); }
  TFaultGuard(const TFaultGuard&) = delete;
  TFaultGuard& operator=(const TFaultGuard&) = delete;

  // Adds the calling thread's flags to the step's (and clears them there). Any thread.
  void Collect() { faults_.fetch_or(TakeFloatingPointFaults(), std::memory_order_relaxed); }

  // Collects the calling thread's flags, then raises the error of the first fault of the step,
  // if any (forgetting them: a second Check raises nothing for the same faults).
  void Check() {
    Collect();
    RaiseCollected();
  }

  // Raises the error of the first fault collected so far, without looking at the calling
  // thread's own flags (for a step done wholly by other threads, or collected piece by piece).
  void RaiseCollected() { RaiseFloatingPointFault(faults_.exchange(0, std::memory_order_relaxed)); }

 private:
  std::atomic<TFloatingPointFaults> faults_{0};
};

// Runs one step on the calling thread under its own guard: its faults become its error.
template <class TStep>
decltype(auto) Guarded(TStep&& step) {
  TFaultGuard guard;
  if constexpr (std::is_void_v<decltype(step())>) {
    std::forward<TStep>(step)();
    guard.Check();
  } else {
    decltype(auto) result = std::forward<TStep>(step)();
    guard.Check();
    return result;
  }
}

// A worker thread doing part of a guarded step: its flags are cleared before the work and handed
// to the guard after it; an exception of the work is raised again by Join (on the joining
// thread). Joined by the destructor if not before (the exception is then dropped).
class TGuardedThread {
 public:
  TGuardedThread(TFaultGuard& guard, std::function<void()> work)
      : thread_([&guard, this, work = std::move(work)] {
          ClearFloatingPointFaults();
          try {
            work();
          } catch (...) {
            error_ = std::current_exception();
          }
          guard.Collect();
        }) {}
  ~TGuardedThread() {
    if (thread_.joinable()) thread_.join();
  }
  TGuardedThread(const TGuardedThread&) = delete;
  TGuardedThread& operator=(const TGuardedThread&) = delete;

  void Join() {
    if (thread_.joinable()) thread_.join();
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  std::exception_ptr error_;
  std::thread thread_;  // last: started once error_ exists
};
