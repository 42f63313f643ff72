// The HTML report of a run: DIR/index.html and the pictures it shows under DIR/images/, a page
// that works offline as one folder.
//
// How a front end drives it:
//   1. TRunReport report(dir, measures);  // makes DIR and the new images folder beside
//                                         // DIR/images
//   2. For each picture, on whichever job runs it, before its run:
//        std::unique_ptr<TPictureObserver> observer = report.Observe(index, SaveName(path));
//        settings.observer = observer.get();
//        RunPicture(path, settings);
//      `index` is the picture's place in the input order, NAME differs between pictures (refuse
//      inputs that share one before any work, as for --save-dir). As the rows of every pair
//      pass, the observer writes the full-size PNGs (the original once, each pattern's mosaic
//      view once, each pair's reconstruction view and Delta E heat map; with one pair the names
//      of old, "NAME.recovered", with several "NAME.PATTERN.METHOD.recovered"), and at its End
//      the thumbnails and the crops of the three worst windows (with several pairs, those where
//      the pairs differ most); it adds the measured pixels' Delta E to the run's histogram and
//      scale. It never throws: a picture that stops part way leaves no files, an image that
//      cannot be written leaves the picture without images and its error in ImagesError().
//   3. After every picture has ended: report.WritePage(table), the table as the CSV has it
//      (every pair's rows and mean rows); the heat maps' palettes are filled in then.
// Observe, the observers and ImagesError may be used from several threads at once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "command/picture_run.h"
#include "report/page.h"

struct TRunReportState;

class TRunReport {
 public:
  // EFCreateError ("Cannot create file %s" with DIR/images) when the folders cannot be made.
  // A report into a folder of an earlier one replaces its page and images. `measures` are the
  // run's: with DE2000 among them the heat maps, histogram and windows are of the per-pixel
  // CIEDE2000 (on sRGB-decoded Lab, the measured region of the window's border), otherwise of
  // the heat map's Delta E.
  explicit TRunReport(const std::string& folder,
                      const std::vector<const TMeasure*>& measures = DefaultMeasures());
  ~TRunReport();
  TRunReport(const TRunReport&) = delete;
  TRunReport& operator=(const TRunReport&) = delete;

  // The observer of picture `index`, whose files are DIR/images/NAME.*.png. std::logic_error
  // for an index or a NAME already given.
  std::unique_ptr<TPictureObserver> Observe(std::size_t index, const std::string& name);

  // Writes DIR/index.html (under a temporary name, renamed once whole) and puts the run's
  // images in place as DIR/images, whatever an earlier run left there removed as a whole:
  // EFCreateError, EWriteError. Until then the images are in a folder of their own beside
  // DIR/images, which the report removes when destroyed without a page.
  void WritePage(const TReportTable& table);

  // The error met writing the images of the first picture in input order that has one, e.g.
  // "Stream write error"; empty when none.
  std::string ImagesError() const;

  // The top of the heat maps' scale fitted to the pictures ended so far (FittedScale).
  double Scale() const;

  // What was written for picture `index` (an empty record when it was never observed).
  TPictureImages Images(std::size_t index) const;

 private:
  void PlaceImages();
  std::shared_ptr<TRunReportState> shared_;
};
