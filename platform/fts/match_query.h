#pragma once
// Turns the words a user typed into a full-text match expression. Every word becomes a quoted string,
// so no character the user types can act as an operator of the query language.

#include <string>
#include <string_view>

namespace fts {

enum class WordJoin {
    AnyWord,   // one of the words
    Phrase,    // the words in order, next to each other
    AllWords,  // every word, anywhere
};

// The match expression for the blank-separated `words`, or an empty string when they hold nothing
// to look for (no letter or digit). In AnyWord and AllWords a word ending in '*' matches as a prefix.
std::string buildMatchExpression(std::string_view words, WordJoin join);

}  // namespace fts
