#include "cli/runner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

std::vector<TPictureResult> RunBatch(const std::vector<std::string>& pictures,
                                     const TRunSettings& settings, TOutputWriter& writer,
                                     const TProgress& progress) {
  const std::size_t total = pictures.size();
  std::vector<std::optional<TPictureResult>> slots(total);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};

  // Each job takes the next picture in input order; its images live only inside ProcessPicture.
  const auto job = [&] {
    for (std::size_t i = next++; i < total; i = next++) {
      TPictureResult result = ProcessPicture(pictures[i], settings.pipeline);
      {
        std::lock_guard<std::mutex> lock(mutex);
        slots[i] = std::move(result);
      }
      finished.notify_one();
    }
  };
  const std::size_t jobs = std::min<std::size_t>(std::max(settings.jobs, 1), total);
  std::vector<std::thread> threads;
  threads.reserve(jobs);
  for (std::size_t j = 0; j < jobs; ++j)
    threads.emplace_back(job);

  // This thread prints: rows in input order, progress in order of completion.
  writer.Begin();
  std::vector<TPictureResult> results;
  results.reserve(total);
  std::vector<bool> reported(total, false);
  std::size_t done = 0;
  std::unique_lock<std::mutex> lock(mutex);
  while (results.size() < total) {
    finished.wait(lock, [&] {
      for (std::size_t i = 0; i < total; ++i)
        if (slots[i] && !reported[i]) return true;
      return false;
    });
    std::vector<std::size_t> newly_done;
    for (std::size_t i = 0; i < total; ++i) {
      if (slots[i] && !reported[i]) {
        reported[i] = true;
        newly_done.push_back(i);
      }
    }
    std::vector<TPictureResult> ready;
    while (results.size() + ready.size() < total && slots[results.size() + ready.size()]) {
      ready.push_back(std::move(*slots[results.size() + ready.size()]));
    }
    for (std::size_t k = 0; k < ready.size(); ++k)
      slots[results.size() + k].reset();
    lock.unlock();
    for (std::size_t i : newly_done) {
      ++done;
      if (progress) progress(done, total, pictures[i]);
    }
    for (TPictureResult& result : ready) {
      writer.Picture(PictureRow(result, settings.decimal_separator));
      results.push_back(std::move(result));
    }
    lock.lock();
  }
  lock.unlock();
  for (std::thread& thread : threads)
    thread.join();
  writer.End(MeanRow(results, settings.decimal_separator));
  return results;
}

int ExitStatus(const std::vector<TPictureResult>& results) {
  return std::any_of(results.begin(), results.end(),
                     [](const TPictureResult& r) { return r.failed; })
             ? 1
             : 0;
}
