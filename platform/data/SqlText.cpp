/*
 * Rewrites SQL text so that compared text literals ending in blanks gain SQLite's RTRIM collation.
 * A small tokenizer splits the text into literals, comparison operators, words and other tokens,
 * skipping blanks and comments and keeping quoted names whole; the rewrite then walks the tokens,
 * looks at each literal's neighbours, and copies the source through with " COLLATE RTRIM" spliced
 * in after each chosen literal.
 */
#include "data/SqlText.h"

#include <cctype>
#include <vector>

#include "base/Strings.h"

namespace menvaro {

namespace {

enum class TokenKind { Literal, Comparison, Word, Other };

struct Token {
    TokenKind kind;
    std::size_t begin, end;
};

// Bytes with the high bit set count as word characters, so a UTF-8 name stays one Word token.
bool WordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }

// The end of a quoted part starting at `at` (the quote itself), a doubled
// closing quote being part of it; the text's end when it is not closed.
std::size_t QuotedEnd(std::string_view sql, std::size_t at, char close) {
    for (std::size_t i = at + 1; i < sql.size(); ++i)
        if (sql[i] == close) {
            // Two closing quotes in a row stand for one inside the text, as in 'it''s'; a ']' is
            // never doubled here, so the first one ends a bracketed name.
            if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
                ++i;
                continue;
            }
            return i + 1;
        }
    return sql.size();
}

// The tokens that count, comments and blanks left out.
std::vector<Token> Tokens(std::string_view sql) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '-' && next == '-') {
            const std::size_t eol = sql.find('\n', i);
            // A line comment runs to its newline; without one, to the end of the text.
            i = eol == std::string_view::npos ? sql.size() : eol + 1;
        } else if (c == '/' && next == '*') {
            const std::size_t close = sql.find("*/", i + 2);
            i = close == std::string_view::npos ? sql.size() : close + 2;
        } else if (c == '\'') {
            const std::size_t end = QuotedEnd(sql, i, '\'');
            // X'..' is a blob, N'..' not SQLite's: the word before joins it.
            const bool prefixed = !tokens.empty() && tokens.back().kind == TokenKind::Word && tokens.back().end == i;
            // The prefix letter touches the quote (its end equals i), so X'..' becomes a single
            // Other token and is never given a collation.
            if (prefixed)
                tokens.back() = {TokenKind::Other, tokens.back().begin, end};
            else
                tokens.push_back({TokenKind::Literal, i, end});
            i = end;
        } else if (c == '"' || c == '`' || c == '[') {
            const std::size_t end = QuotedEnd(sql, i, c == '[' ? ']' : c);
            tokens.push_back({TokenKind::Other, i, end});
            i = end;
        } else if (c == '=' || c == '<' || c == '>' || (c == '!' && next == '=')) {
            // Two-character operators are ==, <=, <>, >= and !=; a lone '!' never reaches here,
            // since the branch needs '=' after it.
            const bool two = (c == '=' && next == '=') || (c == '<' && (next == '=' || next == '>')) ||
                             (c == '>' && next == '=') || c == '!';
            tokens.push_back({TokenKind::Comparison, i, i + (two ? 2 : 1)});
            i += two ? 2 : 1;
        } else if (WordChar(c)) {
            std::size_t end = i;
            while (end < sql.size() && WordChar(sql[end])) ++end;
            tokens.push_back({TokenKind::Word, i, end});
            i = end;
        } else {
            tokens.push_back({TokenKind::Other, i, i + 1});
            ++i;
        }
    }
    return tokens;
}

}  // namespace

std::string WithServerTextComparison(std::string_view sql) {
    // No literal ends in a blank: nothing to do.
    if (sql.find(" '") == std::string_view::npos) return std::string(sql);
    const std::vector<Token> tokens = Tokens(sql);
    std::string out;
    out.reserve(sql.size() + 32);
    std::size_t copied = 0;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        // A literal without trailing blanks compares alike either way.
        if (tokens[t].kind != TokenKind::Literal || tokens[t].end < 2 || sql[tokens[t].end - 2] != ' ') continue;
        const bool before = t > 0 && tokens[t - 1].kind == TokenKind::Comparison;
        const Token* after = t + 1 < tokens.size() ? &tokens[t + 1] : nullptr;
        // An operator on either side counts, so name = 'x ' and 'x ' = name both qualify; after
        // LIKE the neighbour is a Word, inside IN (...) a parenthesis or comma, and the literal is
        // skipped.
        const bool compared = before || (after && after->kind == TokenKind::Comparison);
        const bool collated = after && after->kind == TokenKind::Word &&
                              SameText(sql.substr(after->begin, after->end - after->begin), "COLLATE");
        if (!compared || collated) continue;
        out.append(sql.substr(copied, tokens[t].end - copied));
        out += " COLLATE RTRIM";
        // name = 'ab ' becomes name = 'ab ' COLLATE RTRIM; copied marks where the next copy
        // starts, and the final append copies the rest.
        copied = tokens[t].end;
    }
    out.append(sql.substr(copied));
    return out;
}

}  // namespace menvaro
