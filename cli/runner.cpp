/*
 * Runs RunPicture over a list of pictures on worker threads, while the calling thread prints. Each
 * worker takes the next index from a shared atomic counter. Under one mutex it stores the result
 * in that index's slot and records the index as completed, then signals. The printer wakes and
 * takes the completed indices for progress. It moves out the unbroken run of filled slots that
 * follows the last printed result, so rows leave in input order. Once all are printed the threads
 * are joined and one mean row is written for each layout entry.
 */
#include "cli/runner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "command/memory_budget.h"
#include "report/run_report.h"

std::vector<TPictureResult> RunBatch(const std::vector<std::string>& pictures,
                                     const TRunSettings& settings, TOutputWriter& writer,
                                     const TProgress& progress) {
  const std::size_t total = pictures.size();
  std::vector<std::optional<TPictureResult>> slots(total);  // finished, not yet printed
  std::vector<std::size_t> completed;                       // finished since the last look
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};

  // Each job takes the next picture in input order; its rows live only inside RunPicture, its
  // memory comes from the jobs' shared budget. With pairs chosen the files are named by them.
  TPictureRunSettings picture_settings = settings.picture;
  // Without a budget of their own, all jobs draw on the one batch budget.
  if (picture_settings.budget == nullptr) picture_settings.budget = &BatchMemoryBudget();
  picture_settings.pair_names = settings.pairs_chosen;
  const auto job = [&] {
    // next++ is an atomic fetch-and-add, so each index goes to exactly one job; a job stops once
    // the counter passes total.
    for (std::size_t i = next++; i < total; i = next++) {
      TPictureRunSettings run = picture_settings;
      run.save_name = settings.save_names.empty() ? SaveName(pictures[i]) : settings.save_names[i];
      std::unique_ptr<TPictureObserver> observer;
      if (settings.report != nullptr) {
        observer = settings.report->Observe(i, run.save_name);
        run.observer = observer.get();
      }
      TPictureResult result = RunPicture(pictures[i], run);
      // The observer is released before the scores are measured, so only RunPicture's work is
      // observed.
      observer.reset();
      for (const TScoreSource& score : settings.scores)
        result.pairs.push_back(ScorePicture(pictures[i], score, picture_settings));
      {
        std::lock_guard<std::mutex> lock(mutex);
        slots[i] = std::move(result);
        completed.push_back(i);
      }
      // Notified after the lock is released; the printer's wait predicate checks completed, so a
      // notification sent before it waits is not lost.
      finished.notify_one();
    }
  };
  // At least one thread and never more than there are pictures: 3 pictures with jobs 8 start 3
  // threads; no pictures start none, and the printing loop does not run.
  const std::size_t jobs = std::min<std::size_t>(std::max(settings.jobs, 1), total);
  std::vector<std::thread> threads;
  threads.reserve(jobs);
  for (std::size_t j = 0; j < jobs; ++j)
    threads.emplace_back(job);

  // This thread prints: rows in input order, progress in order of completion.
  const TRowLayout layout = settings.Layout();
  // A writer that always needs a point overrides the run's decimal separator.
  const std::string separator = writer.PointAlways() ? "." : settings.decimal_separator;
  writer.Begin();
  std::vector<TPictureResult> results;
  results.reserve(total);
  std::size_t done = 0;
  while (done < total) {
    std::vector<std::size_t> newly_done;
    std::vector<TPictureResult> ready;
    {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [&] { return !completed.empty(); });
      newly_done.swap(completed);
      // Starts after the last printed result and stops at the first empty slot: with pictures 0
      // and 2 finished but 1 not, only 0 is moved out and 2 waits for 1.
      for (std::size_t i = results.size(); i < total && slots[i]; ++i) {
        ready.push_back(std::move(*slots[i]));
        slots[i].reset();
      }
    }
    // Writer and progress calls run outside the lock, so jobs can keep storing results while rows
    // are written.
    for (TPictureResult& result : ready) {
      for (std::size_t pair = 0; pair < result.pairs.size(); ++pair)
        writer.Picture(PictureRow(result, pair, layout, separator), result.warnings);
      results.push_back(std::move(result));
    }
    for (std::size_t i : newly_done) {
      ++done;
      if (progress) progress(done, total, pictures[i]);
    }
  }
  for (std::thread& thread : threads)
    thread.join();
  std::vector<TRow> means;
  std::vector<TLeftOut> left_out;
  for (std::size_t entry = 0; entry < layout.Entries(); ++entry) {
    means.push_back(MeanRow(results, entry, layout, separator));
    left_out.push_back(MeanLeftOut(results, entry, layout));
  }
  writer.End(means, left_out);
  return results;
}

int ExitStatus(const std::vector<TPictureResult>& results) {
  return std::any_of(results.begin(), results.end(),
                     [](const TPictureResult& r) { return r.Failed(); })
             ? 1
             : 0;
}
