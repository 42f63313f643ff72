// The (pattern, method) pairs a run reconstructs each picture with, as the front ends name them:
// PATTERN (cfa/pattern.h), METHOD (cfa/method.h) and PATTERN:METHOD.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "cfa/method.h"
#include "cfa/pattern.h"

struct TRunPair {
  TCfaPattern pattern;
  const TMethod* method = nullptr;
  // "rggb:bilinear"
  std::string Name() const;
  bool operator==(const TRunPair& other) const {
    return pattern == other.pattern && method == other.method;
  }
};

// A name, a pair or a list that names nothing a run can do; the message says what is wrong in
// one line.
class TPairError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The window's pair, stripe:gradient: what a run does when no pair is named.
TRunPair DefaultPair();

// The pattern a text names, in any letter case; TPairError stating the rule a pattern follows.
TCfaPattern ParsePattern(const std::string& text);

// The method of that name, in any letter case; TPairError listing the methods.
const TMethod& ParseMethod(const std::string& name);

// The pair, when the method takes the pattern; TPairError saying which patterns it takes.
TRunPair MakePair(const TCfaPattern& pattern, const TMethod& method);

// PATTERN:METHOD; TPairError for a text of another form and as above.
TRunPair ParsePair(const std::string& text);

// PAIR,PAIR,...: at least one, none twice (RG/GB:bilinear repeats rggb:bilinear); TPairError.
std::vector<TRunPair> ParsePairList(const std::string& list);

// The method names, "gradient, bilinear".
std::string MethodNames();
