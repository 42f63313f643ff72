// The command line: what each form of an option sets, and which lines are usage errors.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

TEST(ParseOptions, WhatEachOptionSets) {
  const TBatchOptions defaults = ParseOptions({"a.bmp"});
  EXPECT_EQ(defaults.format, TOutputFormat::Default);
  EXPECT_EQ(defaults.jobs, 0);
  EXPECT_EQ(defaults.decimal_separator, ".");
  EXPECT_FALSE(defaults.quiet || defaults.error_map || defaults.help);
  EXPECT_EQ(defaults.paths, Args{"a.bmp"});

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

  EXPECT_EQ(ParseOptions({"--format", "csv", "-"}).format, TOutputFormat::Csv);
  EXPECT_TRUE(ParseOptions({"--help"}).help);  // no path needed
}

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
    std::string line;
    for (const std::string& a : args)
      line += "[" + a + "]";
    EXPECT_THROW(ParseOptions(args), TUsageError) << line;
  }
  try {
    ParseOptions({"--frobnicate", "a.bmp"});
  } catch (const TUsageError& e) {
    EXPECT_EQ(std::string(e.what()), "unknown option '--frobnicate'");
  }
}

TEST(ParseOptions, HelpNamesEveryOptionAndRule) {
  const std::string help = UsageText();
  EXPECT_EQ(help.rfind("Usage: mosaiclab-batch [options] PATH...", 0), 0u);
  for (const char* word :
       {"--format", "--save-dir", "--error-map", "-j", "--decimal-separator", "--quiet", "viridis",
        "Delta E", "Exit status", "input order", "\\udcXX", "os.fsencode"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

}  // namespace
