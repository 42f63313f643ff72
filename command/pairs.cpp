/*
 * Turns front-end text into (pattern, method) pairs, converting every parse failure into a
 * TPairError whose message says what is wrong.
 */
#include "command/pairs.h"

std::string TRunPair::Name() const {
  return pattern.Name() + ":" + method->name;
}

TRunPair DefaultPair() {
  const TCfaPattern stripe;
  return {stripe, &DefaultMethod(stripe)};
}

TCfaPattern ParsePattern(const std::string& text) {
  try {
    return TCfaPattern::Parse(text);
  } catch (const TPatternError& e) {
    throw TPairError(e.what());
  }
}

std::string MethodNames() {
  std::string names;
  for (const TMethod& method : Methods())
    names += (names.empty() ? "" : ", ") + std::string(method.name);
  return names;
}

const TMethod& ParseMethod(const std::string& name) {
  const TMethod* method = FindMethod(name);
  if (method == nullptr)
    throw TPairError("'" + name + "' is not a method: the methods are " + MethodNames());
  return *method;
}

TRunPair MakePair(const TCfaPattern& pattern, const TMethod& method) {
  if (!method.accepts(pattern))
    throw TPairError(std::string(method.name) + " cannot reconstruct pattern " + pattern.Name() +
                     ": it takes " + method.takes);
  return {pattern, &method};
}

TRunPair ParsePair(const std::string& text) {
  const std::size_t colon = text.find(':');
  // Splits at the first colon; "rggb" alone or an empty text fails here.
  if (colon == std::string::npos) throw TPairError("a pair is PATTERN:METHOD, not '" + text + "'");
  return MakePair(ParsePattern(text.substr(0, colon)), ParseMethod(text.substr(colon + 1)));
}

std::vector<TRunPair> ParsePairList(const std::string& list) {
  std::vector<TRunPair> pairs;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = list.find(',', from);
    // For the last piece comma is npos, so substr takes the rest; an empty piece, as from a
    // trailing comma, fails in ParsePair.
    const TRunPair pair = ParsePair(list.substr(from, comma - from));
    for (const TRunPair& earlier : pairs)
      if (earlier == pair) throw TPairError(pair.Name() + " is given twice");
    pairs.push_back(pair);
    if (comma == std::string::npos) return pairs;
    from = comma + 1;
  }
}
