/*
 * Carries a command from typed text to the bytes of the link: SplitTyped removes the quoting and
 * yields words, and WireLine escapes and joins such words. CarriesPassword works on the raw text
 * instead, so it needs no successful split.
 */
#include "cli/typed_line.h"

#include "link/syntax/escaping.h"

namespace norvane::cli {

TypedLine SplitTyped(const std::string& text) {
    TypedLine result;
    std::string word;
    // Tells an empty quoted word from no word at all: a "" b gives three words, the middle one
    // empty.
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            if (inWord) result.words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        // Quoted parts join whatever they touch, so key="a b" becomes the single word key=a b.
        if (c == '"') {
            std::size_t j = i + 1;
            for (; j < text.size() && text[j] != '"'; ++j) {
                if (text[j] == '\\' && j + 1 < text.size() && (text[j + 1] == '"' || text[j + 1] == '\\')) ++j;
                word += text[j];
            }
            if (j >= text.size()) {
                // Words finished before the open quote remain in the result, so callers must test
                // error before using them.
                result.error = "a \" is not closed";
                return result;
            }
            i = j;
        } else if (c == '\'') {
            const std::size_t close = text.find('\'', i + 1);
            if (close == std::string::npos) {
                result.error = "a ' is not closed";
                return result;
            }
            word += text.substr(i + 1, close - i - 1);
            // A backslash as the very last character has nothing to take and falls through as an
            // ordinary character.
            i = close;
        } else if (c == '\\' && i + 1 < text.size()) {
            word += text[++i];
        } else {
            word += c;
        }
    }
    if (inWord) result.words.push_back(word);
    return result;
}

bool CarriesPassword(const std::string& text) {
    std::string bare;
    for (const char c : text) {
        // Dropping quoting characters lets serv"Pass" match as servPass does.
        if (c != '"' && c != '\'' && c != '\\') bare += c;
    }
    for (const char* key : {"servPass", "chanPass", "chanPWD"}) {
        if (bare.find(key) != std::string::npos) return true;
    }
    return false;
}

std::string WireLine(const std::vector<std::string>& words) {
    // No words give an empty string, without even the carriage return. The keyword is joined
    // unescaped, unlike the words after it.
    if (words.empty()) return std::string();
    std::string line = words.front();
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        const std::size_t equals = word.find('=');
        line += ' ';
        if (equals == std::string::npos) {
            line += string_escape(word);
        } else {
            // A key has no byte to escape; one typed with a blank still stays one token.
            line += string_escape(word.substr(0, equals)) + "=" + string_escape(word.substr(equals + 1));
        }
    }
    return line + "\r";
}

}  // namespace norvane::cli
