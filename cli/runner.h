// Runs the pipeline over many pictures on a few threads and prints the rows in input order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/output.h"
#include "command/picture_run.h"
#include "command/score_run.h"

class TRunReport;

struct TRunSettings {
  TPictureRunSettings picture;  // the pairs and measures, what each picture saves; the budget
                                // is the jobs' shared one
  bool pairs_chosen = false;    // the rows carry cfa and method (TRowLayout)
  int jobs = 1;                 // threads, at least 1; never more than there are pictures
  std::string decimal_separator = ".";
  TRunReport* report = nullptr;      // each picture's rows observed by it when set
  std::vector<TScoreSource> scores;  // outside reconstructions, measured after the pairs
  // NAME of each picture's saved files and report pictures (TRunInputs::save_names); empty:
  // SaveName of each path.
  std::vector<std::string> save_names;

  // The columns of the rows: the pictures' pairs, scores and measures.
  TRowLayout Layout() const {
    std::vector<std::string> names;
    for (const TScoreSource& score : scores)
      names.push_back(score.name);
    return TRowLayout(picture.pairs, picture.measures, pairs_chosen, names);
  }
};

// Called after each picture is done (from the printing thread): the number done so far, the
// number of pictures, the picture's path. Calls never overlap with a writer call.
using TProgress = std::function<void(std::size_t done, std::size_t total, const std::string&)>;

// Processes every picture (each on one job, with its own rows), hands its rows (one a pair, in
// the pairs' order, then one a score) to `writer` in input order as soon as all earlier pictures
// are done, then the mean row of each pair and score. Returns every result.
std::vector<TPictureResult> RunBatch(const std::vector<std::string>& pictures,
                                     const TRunSettings& settings, TOutputWriter& writer,
                                     const TProgress& progress = nullptr);

// 0 when every picture succeeded, 1 when any failed.
int ExitStatus(const std::vector<TPictureResult>& results);
