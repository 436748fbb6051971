#include "platform/fts/match_query.h"

#include <vector>

namespace fts {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Letters and digits of any script count; punctuation alone yields no token in the index.
bool hasWordCharacter(std::string_view word) {
    for (unsigned char c : word) {
        if (c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return true;
    }
    return false;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

struct Word {
    std::string_view text;
    bool prefix = false;
};

std::vector<Word> splitWords(std::string_view words) {
    std::vector<Word> out;
    size_t i = 0;
    while (i < words.size()) {
        while (i < words.size() && isBlank(words[i]))
            ++i;
        size_t start = i;
        while (i < words.size() && !isBlank(words[i]))
            ++i;
        std::string_view word = words.substr(start, i - start);
        Word w;
        while (!word.empty() && word.back() == '*') {
            word.remove_suffix(1);
            w.prefix = true;
        }
        w.text = word;
        if (hasWordCharacter(word))
            out.push_back(w);
    }
    return out;
}

}  // namespace

std::string buildMatchExpression(std::string_view words, WordJoin join) {
    const std::vector<Word> parts = splitWords(words);
    if (parts.empty())
        return {};
    if (join == WordJoin::Phrase) {
        std::string phrase;
        for (const Word& w : parts) {
            if (!phrase.empty())
                phrase += ' ';
            phrase += w.text;
        }
        return quoted(phrase);
    }
    const char* glue = join == WordJoin::AnyWord ? " OR " : " AND ";
    std::string expr;
    for (const Word& w : parts) {
        if (!expr.empty())
            expr += glue;
        expr += quoted(w.text);
        if (w.prefix)
            expr += '*';
    }
    return expr;
}

}  // namespace fts
