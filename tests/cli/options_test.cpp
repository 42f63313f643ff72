// The command line: what each form of an option sets, and which lines are usage errors.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command/measures.h"

namespace {

using Args = std::vector<std::string>;

// A line with a single path and no options gives the defaults: format Default, jobs 0, separator
// ".", every flag false, and the one path kept.
TEST(ParseOptions, WhatEachOptionSets) {
  const TBatchOptions defaults = ParseOptions({"a.bmp"});
  EXPECT_EQ(defaults.format, TOutputFormat::Default);
  EXPECT_EQ(defaults.jobs, 0);
  EXPECT_EQ(defaults.decimal_separator, ".");
  EXPECT_FALSE(defaults.quiet || defaults.error_map || defaults.help);
  EXPECT_EQ(defaults.paths, Args{"a.bmp"});

  // Every option here takes its value as the next argument. Those values are consumed by their
  // options, so only "dir" and "b.jpg" are left as paths, in the order given.
  const TBatchOptions all =
      ParseOptions({"--format", "json", "-j", "3", "--save-dir", "out", "--error-map",
                    "--decimal-separator", ",", "--quiet", "dir", "b.jpg"});
  EXPECT_EQ(all.format, TOutputFormat::Json);
  EXPECT_EQ(all.jobs, 3);
  EXPECT_EQ(all.save_dir, "out");
  EXPECT_TRUE(all.error_map);
  EXPECT_EQ(all.decimal_separator, ",");
  EXPECT_TRUE(all.quiet);
  EXPECT_EQ(all.paths, (Args{"dir", "b.jpg"}));

  // Joined forms, short forms, and "--" before paths that look like options.
  const TBatchOptions joined =
      ParseOptions({"--format=table", "-j2", "-q", "x", "--jobs=5", "--", "--help", "-j"});
  EXPECT_EQ(joined.format, TOutputFormat::Table);
  EXPECT_EQ(joined.jobs, 5);
  EXPECT_TRUE(joined.quiet);
  EXPECT_FALSE(joined.help);
  EXPECT_EQ(joined.paths, (Args{"x", "--help", "-j"}));

  // A lone "-" is taken as a path, not as an unknown option, so this line is valid.
  EXPECT_EQ(ParseOptions({"--format", "csv", "-"}).format, TOutputFormat::Csv);
  // Without --help, a line with no path is a usage error (see UsageErrors).
  EXPECT_TRUE(ParseOptions({"--help"}).help);  // no path needed
}

// --cfa and --method choose one pair, --compare several; the rows then carry the pairs.
TEST(ParseOptions, WhatThePairOptionsChoose) {
  // Each case gives the arguments, the pair names expected in order, and whether pairs_chosen is
  // set.
  const struct {
    Args arguments;
    std::vector<std::string> pairs;
    bool chosen;
  } cases[] = {
      {{"a.bmp"}, {"stripe:gradient"}, false},
      {{"--cfa", "stripe", "a.bmp"}, {"stripe:gradient"}, true},
      {{"--cfa=RGGB", "a.bmp"}, {"rggb:bilinear"}, true},  // bilinear by default off the stripe
      {{"--cfa", "gr/bg", "--method", "Bilinear", "a.bmp"}, {"grbg:bilinear"}, true},
      {{"--method", "gradient", "a.bmp"}, {"stripe:gradient"}, true},
      {{"--cfa", "RGB/GBR", "a.bmp"}, {"RGB/GBR:bilinear"}, true},
      {{"--compare", "stripe:gradient,RG/GB:bilinear,xtrans:bilinear", "a.bmp"},
       {"stripe:gradient", "rggb:bilinear", "xtrans:bilinear"},
       true},
  };
  for (const auto& c : cases) {
    const TBatchOptions options = ParseOptions(c.arguments);
    std::vector<std::string> names;
    for (const TRunPair& pair : options.pairs)
      names.push_back(pair.Name());
    // Failures are labelled with the case's first argument only, so several cases share the label
    // "--cfa".
    EXPECT_EQ(names, c.pairs) << c.arguments[0];
    EXPECT_EQ(options.pairs_chosen, c.chosen) << c.arguments[0];
  }
}

// Each refusal is one line that says what is wrong: the tile rule, the methods, the patterns a
// method takes.
TEST(ParseOptions, ThePairOptionsErrors) {
  // When then_the_rule is false, the whole message must match exactly.
  const struct {
    Args arguments;
    std::string message;
    bool then_the_rule = false;  // the pattern's own message (it may say which rule the text
                                 // breaks), then the rule
  } cases[] = {
      {{"--cfa", "RGX", "a.bmp"}, "--cfa: 'RGX' is not a pattern", true},
      {{"--method", "vng", "a.bmp"},
       "--method: 'vng' is not a method: the methods are " + MethodNames()},
      {{"--cfa", "rggb", "--method", "gradient", "a.bmp"},
       "--method: gradient cannot reconstruct pattern rggb: it takes stripe only"},
      {{"--compare", "rggb:gradient", "a.bmp"},
       "--compare: gradient cannot reconstruct pattern rggb: it takes stripe only"},
      {{"--compare", "rggb:bilinear,RG/GB:bilinear", "a.bmp"},
       "--compare: rggb:bilinear is given twice"},
      {{"--compare", "rggb", "a.bmp"}, "--compare: a pair is PATTERN:METHOD, not 'rggb'"},
      {{"--compare", "stripe:gradient,", "a.bmp"}, "--compare: a pair is PATTERN:METHOD, not ''"},
      {{"--compare", "stripe:gradient", "--cfa", "stripe", "a.bmp"},
       "--compare names the pairs: not with --cfa or --method"},
      {{"--method", "gradient", "--compare", "stripe:gradient", "a.bmp"},
       "--compare names the pairs: not with --cfa or --method"},
      {{"--cfa"}, "--cfa wants a value"},
  };
  // ParseOptions must throw TUsageError. If it returns instead, the expected message is reported
  // as a failure. Any other exception escapes and fails the test.
  for (const auto& c : cases) {
    try {
      ParseOptions(c.arguments);
      ADD_FAILURE() << c.message;
    } catch (const TUsageError& e) {
      const std::string message = e.what();
      if (c.then_the_rule) {
        // rfind with position 0 equals 0 exactly when the message begins with the expected text.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        // The same message must end with the tile rule text, kTileRule.
        EXPECT_EQ(message.substr(message.size() - std::strlen(kTileRule)), kTileRule);
      } else {
        EXPECT_EQ(message, c.message);
      }
      // Every refusal, including the one with the rule appended, must fit on one line.
      EXPECT_EQ(message.find('\n'), std::string::npos);
    }
  }
}

// --measures takes the six, all of them, or columns in the order given; --border, the formats of
// the saved files and the outside reconstructions.
TEST(ParseOptions, WhatTheMeasureAndFileOptionsChoose) {
  // Maps the parsed measures to their captions, so the comparisons below also check column order.
  const auto columns = [](const Args& arguments) {
    std::vector<std::string> names;
    for (const TMeasure* measure : ParseOptions(arguments).measures)
      names.push_back(measure->caption);
    return names;
  };
  const std::vector<std::string> six = {"G Plane", "R Plane", "B Plane",
                                        "Color",   "MeanSE",  "MeanDCIELab"};
  EXPECT_EQ(columns({"a.bmp"}), six);
  EXPECT_EQ(columns({"--measures", "default", "a.bmp"}), six);
  // "all" gives every entry of kMeasures, however many there are.
  EXPECT_EQ(columns({"--measures=all", "a.bmp"}).size(), kMeasures.size());
  // A listed set keeps the order given, not the order of kMeasures.
  EXPECT_EQ(columns({"--measures", "Zipper,G Plane,CPSNR", "a.bmp"}),
            (std::vector<std::string>{"Zipper", "G Plane", "CPSNR"}));

  // Defaults: a border of 3, bmp files, no raw files, no chosen pairs and no scores.
  const TBatchOptions defaults = ParseOptions({"a.bmp"});
  EXPECT_EQ(defaults.border, 3);
  EXPECT_EQ(defaults.save_format, TSaveFormat::kBmp);
  EXPECT_FALSE(defaults.save_raw || defaults.pairs_chosen);
  EXPECT_TRUE(defaults.scores.empty());

  // --score splits at the first '=' only: "net=out/a=b" gives name "net" and dir "out/a=b". Both
  // the separated and the joined form are accepted.
  const TBatchOptions chosen =
      ParseOptions({"--border", "0", "--save-dir", "out", "--save-format=png", "--save-raw",
                    "--score", "net=out/a=b", "--score=mine=x", "a.bmp"});
  EXPECT_EQ(chosen.border, 0);
  EXPECT_EQ(chosen.save_format, TSaveFormat::kPng);
  EXPECT_TRUE(chosen.save_raw);
  ASSERT_EQ(chosen.scores.size(), 2u);
  EXPECT_EQ(chosen.scores[0].name, "net");
  EXPECT_EQ(chosen.scores[0].dir, "out/a=b");
  EXPECT_EQ(chosen.scores[1].name, "mine");
  // Any --score marks the pairs as chosen, while the pair list stays at its one default pair.
  EXPECT_TRUE(chosen.pairs_chosen);  // the scores' rows name their method
  EXPECT_EQ(chosen.pairs.size(), 1u);
}

// Each refusal is compared in full against the exact message.
TEST(ParseOptions, TheMeasureAndFileOptionsErrors) {
  std::string valid;
  // Joins every caption with ", ", with no separator before the first, in kMeasures order.
  for (const TMeasure& measure : kMeasures)
    valid += std::string(valid.empty() ? "" : ", ") + measure.caption;
  const struct {
    Args arguments;
    std::string message;
  } cases[] = {
      {{"--measures", "SSIM,PSNR", "a.bmp"},
       "--measures: unknown measure 'PSNR'; the measures are " + valid + " (or default, or all)"},
      {{"--measures", "ssim", "a.bmp"},
       "--measures: unknown measure 'ssim'; the measures are " + valid + " (or default, or all)"},
      {{"--measures", "", "a.bmp"},
       "--measures: unknown measure ''; the measures are " + valid + " (or default, or all)"},
      {{"--measures", "SSIM,DE76,SSIM", "a.bmp"}, "--measures: 'SSIM' is given twice"},
      {{"--border", "-1", "a.bmp"},
       "--border wants a whole number of pixels of at least 0, not '-1'"},
      {{"--border", "3px", "a.bmp"},
       "--border wants a whole number of pixels of at least 0, not '3px'"},
      {{"--border", "99999999999", "a.bmp"},
       "--border wants a whole number of pixels of at least 0, not '99999999999'"},
      {{"--save-format", "pgm", "a.bmp"}, "--save-format wants png or bmp, not 'pgm'"},
      {{"--save-raw", "a.bmp"}, "--save-raw needs --save-dir"},
      {{"--score", "mine", "a.bmp"}, "--score wants NAME=DIR, not 'mine'"},
      {{"--score", "=dir", "a.bmp"}, "--score wants NAME=DIR, not '=dir'"},
      {{"--score", "mine=", "a.bmp"}, "--score wants NAME=DIR, not 'mine='"},
      {{"--score", "m=a", "--score", "m=b", "a.bmp"}, "--score: 'm' is given twice"},
  };
  for (const auto& c : cases) {
    try {
      ParseOptions(c.arguments);
      ADD_FAILURE() << c.message;
    } catch (const TUsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Each of these lines must throw TUsageError. Only the unknown-option message is checked word for
// word.
TEST(ParseOptions, UsageErrors) {
  const Args bad[] = {
      {},                                    // no path
      {"--quiet"},                           // still no path
      {"--format", "xml", "a.bmp"},          // unknown format
      {"--format"},                          // value missing
      {"-j", "0", "a.bmp"},                  // at least one job
      {"-j", "two", "a.bmp"},                // not a number
      {"-j3x", "a.bmp"},                     // trailing text
      {"--jobs=-1", "a.bmp"},                // negative
      {"--error-map", "a.bmp"},              // needs --save-dir
      {"--save-dir=", "a.bmp"},              // empty folder
      {"--decimal-separator", "", "a.bmp"},  // empty separator
      {"--quiet=yes", "a.bmp"},              // takes no value
      {"--frobnicate", "a.bmp"},             // unknown option
      {"-x", "a.bmp"},                       // unknown short option
  };
  for (const Args& args : bad) {
    // Arguments are bracketed in the failure label so that empty ones stay visible: the separator
    // case shows as [--decimal-separator][][a.bmp].
    std::string line;
    for (const std::string& a : args)
      line += "[" + a + "]";
    EXPECT_THROW(ParseOptions(args), TUsageError) << line;
  }
  // The unknown option is quoted as given, dashes included.
  try {
    ParseOptions({"--frobnicate", "a.bmp"});
  } catch (const TUsageError& e) {
    EXPECT_EQ(std::string(e.what()), "unknown option '--frobnicate'");
  }
}

// The help must begin with the usage line and contain each listed word or phrase somewhere.
TEST(ParseOptions, HelpNamesEveryOptionAndRule) {
  const std::string help = UsageText();
  EXPECT_EQ(help.rfind("Usage: mosaiclab-batch [options] PATH...", 0), 0u);
  for (const char* word : {"--format",
                           "--save-dir",
                           "--error-map",
                           "-j",
                           "--decimal-separator",
                           "--quiet",
                           "viridis",
                           "Delta E",
                           "Exit status",
                           "input order",
                           "\\udcXX",
                           "os.fsencode",
                           "--cfa",
                           "--method",
                           "--compare",
                           "PATTERN:METHOD",
                           "NAME.PATTERN.METHOD.recovered.bmp",
                           "from pixel (1, 1)",
                           "--measures",
                           "--border",
                           "--score",
                           "--save-format",
                           "--save-raw",
                           "raw.pgm",
                           "*.tiff",
                           "16-bit",
                           "composited"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
  // The tables': every pattern, every method with what it takes, every measure with its line.
  std::string flat = help;  // the lines joined again
  // Each line break followed by spaces collapses to one space. For example, "takes\n    stripe"
  // becomes "takes stripe", so a phrase wrapped onto an indented line can be found whole.
  for (std::size_t at; (at = flat.find("\n ")) != std::string::npos;)
    flat.replace(at, flat.find_first_not_of(' ', at + 1) - at, " ");
  // Pattern names are searched in the unflattened help.
  for (const std::string& pattern : PatternNames())
    EXPECT_NE(help.find(pattern), std::string::npos) << pattern;
  for (const TMethod& method : Methods()) {
    // Each method starts its own line, indented two spaces and followed by a space, so a name
    // found only inside another word or line does not count.
    EXPECT_NE(help.find(std::string("\n  ") + method.name + " "), std::string::npos) << method.name;
    // A method's summary, "; takes " and its patterns may wrap, so they are searched in the
    // flattened text.
    EXPECT_NE(flat.find(std::string(method.summary) + "; takes " + method.takes), std::string::npos)
        << method.name;
  }
  // Measure descriptions may also wrap, so each must appear whole in the flattened text.
  for (const TMeasure& measure : kMeasures)
    EXPECT_NE(flat.find(measure.description), std::string::npos) << measure.caption;
}

}  // namespace
