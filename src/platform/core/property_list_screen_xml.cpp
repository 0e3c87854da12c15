// The screen of XML property lists: see property_list_screen.h.

#include "platform/core/property_list_screen.h"

#include <algorithm>

namespace qf::plist_screen {
namespace {

bool isNameStart(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || byte >= 0x80;
}

bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class XMLScreen {
public:
    XMLScreen(std::string_view text, const Limits& limits) : text_(text), limits_(limits) {}

    bool run() {
        if (text_.find('\0') != std::string_view::npos) {
            return false;
        }
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '&') {
                if (!characterReference()) {
                    return false;
                }
            } else if (c == '<') {
                if (!markup()) {
                    return false;
                }
            } else {
                ++at_;
            }
        }
        return true;
    }

private:
    bool startsWith(std::string_view prefix) const { return text_.substr(at_).starts_with(prefix); }

    // "&#...;" must name a character XML can hold: not U+0000, no surrogate
    // (libplist would write a lone one out as the three bytes of no UTF-8;
    // XML has no pairs of references) and nothing beyond U+10FFFF. Other
    // references are left to the reader.
    bool characterReference() {
        ++at_;
        if (at_ >= text_.size() || text_[at_] != '#') {
            return true;
        }
        ++at_;
        const bool hex = at_ < text_.size() && (text_[at_] == 'x' || text_[at_] == 'X');
        at_ += hex ? 1 : 0;
        std::uint32_t value = 0;
        bool digits = false;
        for (; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            int digit = -1;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (hex && c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (hex && c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            }
            if (digit < 0) {
                break;
            }
            digits = true;
            value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit),
                                            0x110000);
        }
        const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
        return !digits || (value != 0 && !surrogate && value < 0x110000);
    }

    // Text that a reader might take for a tag: "<" and a name or "/".
    static bool holdsTagLikeText(std::string_view text) {
        for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
            if (i + 1 < text.size() && (isNameStart(text[i + 1]) || text[i + 1] == '/')) {
                return true;
            }
        }
        return false;
    }

    // Skips a construct from its opening to its closing text. Comments and
    // CDATA sections may hold anything; elsewhere nothing may look like a tag.
    bool skipUntil(std::size_t openingSize, std::string_view closing, bool anyContent) {
        const std::size_t end = text_.find(closing, at_ + openingSize);
        if (end == std::string_view::npos ||
            (!anyContent && holdsTagLikeText(text_.substr(at_ + openingSize, end - at_ - openingSize)))) {
            return false;
        }
        at_ = end + closing.size();
        return true;
    }

    // Whether `c` belongs to a quoted value (its quotes included); `quote`
    // is the open value's quote character, or 0.
    static bool followQuotes(char c, char& quote) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
            return true;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            return true;
        }
        return false;
    }

    // "<!DOCTYPE ...>" with an optional internal subset in brackets.
    bool skipDeclaration() {
        const std::size_t begin = at_;
        int brackets = 0;
        char quote = 0;
        for (at_ += 2; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (followQuotes(c, quote)) {
                continue;
            }
            if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                ++at_;
                return !holdsTagLikeText(text_.substr(begin + 2, at_ - begin - 3));
            }
        }
        return false;
    }

    std::string_view name() {
        const std::size_t begin = at_;
        if (at_ < text_.size() && isNameStart(text_[at_])) {
            while (at_ < text_.size() && isNameChar(text_[at_])) {
                ++at_;
            }
        }
        return text_.substr(begin, at_ - begin);
    }

    bool endTag() {
        at_ += 2;
        const std::string_view closed = name();
        while (at_ < text_.size() && isSpace(text_[at_])) {
            ++at_;
        }
        if (closed.empty() || at_ >= text_.size() || text_[at_] != '>' || open_.empty() ||
            open_.back() != closed) {
            return false;
        }
        ++at_;
        open_.pop_back();
        return true;
    }

    // A start tag or an empty-element tag; attribute values may hold
    // neither "<" nor ">".
    bool startTag() {
        ++at_;
        const std::string_view opened = name();
        if (opened.empty()) {
            return false;
        }
        char quote = 0;
        for (; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == '<' || (quote != 0 && c == '>')) {
                return false;
            }
            if (followQuotes(c, quote)) {
                continue;
            }
            if (c == '/') {
                if (at_ + 1 >= text_.size() || text_[at_ + 1] != '>') {
                    return false;
                }
                at_ += 2;
                return true;  // an empty element
            }
            if (c == '>') {
                ++at_;
                open_.push_back(opened);
                return open_.size() <= limits_.levels + 1;  // the "plist" element and the values
            }
        }
        return false;
    }

    bool markup() {
        if (startsWith("<!--")) {
            return skipUntil(4, "-->", true);
        }
        if (startsWith("<![CDATA[")) {
            return skipUntil(9, "]]>", true);
        }
        if (startsWith("<?")) {
            return skipUntil(2, "?>", false);
        }
        if (startsWith("<!")) {
            return skipDeclaration();
        }
        if (startsWith("</")) {
            return endTag();
        }
        return startTag();
    }

    std::string_view text_;
    Limits limits_;
    std::size_t at_ = 0;
    std::vector<std::string_view> open_;
};

}  // namespace

bool xmlIsReadable(std::string_view text, const Limits& limits) { return XMLScreen(text, limits).run(); }

}  // namespace qf::plist_screen
