#include "foundation/XMLScanner.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "plat/codepage.h"

namespace SkyvaneLib {

namespace {

constexpr unsigned long kMaxNameWalk = 512;
// From the byte after "&" to the ";": "#x10FFFF;" with a few leading zeros.
constexpr size_t kMaxReferenceBytes = 12;

bool IsQuote(unsigned char c) { return c == '"' || c == '\''; }
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }


// Named entities and numeric references back to CP1252 bytes; anything that is not a well-formed reference is
// kept as it stands (files written before escaping may hold a bare "&").
std::string Unescape(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    static const struct {
        const char* name;
        char c;
    } kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            const size_t next = std::min(text.find('&', i), text.size());
            out.append(text.data() + i, next - i);
            i = next - 1;
            continue;
        }
        // The ";" is looked for only as far as the longest reference reaches, so a run of bare "&" costs each
        // byte a few looks rather than the whole rest of the text.
        const size_t found = text.substr(i + 1, kMaxReferenceBytes).find(';');
        if (found == std::string_view::npos) {
            out += '&';
            continue;
        }
        const size_t semi = i + 1 + found;
        std::string_view ref = text.substr(i + 1, semi - i - 1);
        bool done = false;
        if (ref.size() > 1 && ref[0] == '#') {
            bool hex = ref[1] == 'x' || ref[1] == 'X';
            std::string digits(ref.substr(hex ? 2 : 1));
            char* stop = nullptr;
            unsigned long cp = digits.empty() ? 0 : std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            if (!digits.empty() && stop && *stop == '\0' && cp > 0 && cp <= 0x10FFFF &&
                std::isxdigit(static_cast<unsigned char>(digits[0]))) {
                out += plat::UnicodeToCp1252(static_cast<char32_t>(cp));
                done = true;
            }
        } else {
            for (const auto& e : kNamed)
                if (ref == e.name) {
                    out += e.c;
                    done = true;
                    break;
                }
        }
        if (done)
            i = semi;
        else
            out += '&';
    }
    return out;
}

// The attribute name before the "=" at eq: back to the preceding blank, skipping quotes, stopping at "!", "<",
// ">" or "?". Only the kMaxNameWalk bytes before the "=" are looked at, so a run of bytes without a blank costs
// no more than that at every "=".
std::string AttributeNameBefore(const unsigned char* b, unsigned long first, unsigned long eq) {
    unsigned long start = eq - first > kMaxNameWalk ? eq - kMaxNameWalk : first;
    for (unsigned long j = eq; j > start; --j) {
        const unsigned char p = b[j - 1];
        if (IsBlank(p) || p == '!' || p == '<' || p == '>' || p == '?') {
            start = j;
            break;
        }
    }
    std::string name(reinterpret_cast<const char*>(b) + start, eq - start);
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return IsQuote(static_cast<unsigned char>(c)); }),
               name.end());
    return name;
}

}  // namespace

XmlScanner::XmlScanner(const unsigned char* bytes, unsigned long first, unsigned long end, int maxDepth,
                       unsigned long budget)
    : b_(bytes), first_(first), end_(end), maxDepth_(maxDepth), budget_(budget), textFrom_(first),
      textFromAtTag_(first) {}

// One more element, attribute or text; past the budget the whole document fails at the next byte.
void XmlScanner::Spend() {
    if (++spent_ > budget_) overBudget_ = true;
}

int XmlScanner::Run(CXMLElement* root) {
    levels_.clear();
    levels_.emplace_back();
    levels_.back().element = root;
    levels_.back().first = first_;
    for (unsigned long i = first_; i < end_; ++i) {
        const unsigned char c = b_[i];
        bool complete = false;
        switch (c) {
        case '<': StartTag(i); break;
        case '!':
        case '?': collecting_ = false; break;  // declarations and comments are not collected
        case ' ': complete = collecting_; break;
        case '>':
            textFrom_ = i + 1;
            complete = true;
            inTag_ = false;
            break;
        case '=':
            if (inTag_) i = ReadAttribute(i);
            break;
        default:
            if (!collecting_) break;
            if (token_.size() <= kMaxNameBytes)
                token_ += static_cast<char>(c);
            else
                overlong_ = true;
        }
        if (namesOutgrewDocument_) return 0;
        if (complete && tagPending_) {
            tagPending_ = false;
            if (!EndTag(i)) return 0;
        }
        if (complete || c == ' ') collecting_ = false;
        if (c == '<') collecting_ = true;
        if (overBudget_) return 0;
    }
    FlushAttributes();
    if (namesOutgrewDocument_) return 0;
    while (levels_.size() > 1) PopLevel();  // start tags left open: their content is dropped
    const int result = LevelResult(levels_[0], end_, tags_, textFrom_, tokens_);
    return overBudget_ ? 0 : result;
}

void XmlScanner::StartTag(unsigned long i) {
    FlushAttributes();  // a tag cut short by this one: its attributes stay with the element being read
    token_.clear();
    overlong_ = false;
    tagPending_ = true;
    inTag_ = true;
    tagStart_ = i;
    ++tags_;
    textFromAtTag_ = textFrom_;
}

// The value is the quoted text after the "="; its bytes are taken whole, so a blank or an "=" inside it is not
// read as markup. Returns where the scan goes on: the closing quote, or the "=" itself when there is no value.
unsigned long XmlScanner::ReadAttribute(unsigned long eq) {
    unsigned long open = eq + 1;
    while (open < end_ && IsBlank(b_[open])) ++open;
    if (open >= end_ || !IsQuote(b_[open])) return eq;
    unsigned long close = open + 1;
    while (close < end_ && b_[close] != b_[open]) ++close;
    if (close >= end_) return eq;
    Spend();
    if (tagPending_)
        pending_.push_back({eq, open, close});
    else
        AppendAttribute({eq, open, close});
    return close;
}

// To the element being read, unless it has stopped.
void XmlScanner::AppendAttribute(const Attribute& a) {
    Level& level = levels_.back();
    if (level.stopped) return;
    const std::string name = AttributeNameBefore(b_, first_, a.eq);
    if (name.empty()) return;
    nameBytes_ += name.size();
    if (nameBytes_ > end_ - first_) {
        namesOutgrewDocument_ = true;
        return;
    }
    auto attribute = std::make_unique<CXMLElement>();
    attribute->Create(name.c_str(), XML_ATTRIBUTE);
    if (a.close > a.open + 1)
        attribute->SetValue(
            Unescape(std::string_view(reinterpret_cast<const char*>(b_) + a.open + 1, a.close - a.open - 1)).c_str());
    level.element->AppendChild(attribute.release());
}

void XmlScanner::FlushAttributes() {
    for (const Attribute& a : pending_) AppendAttribute(a);
    pending_.clear();
}

// A tag's token is complete at byte i. The outermost level waiting for this end tag takes it; otherwise it is a
// start tag for the element being read. False when the whole document has failed.
bool XmlScanner::EndTag(unsigned long i) {
    if (token_.empty() && !overlong_) {
        FlushAttributes();
        return true;
    }
    ++tokens_;
    if (!overlong_ && token_[0] == '/') {
        const auto waiting = closers_.find(token_);
        if (waiting != closers_.end()) {
            pending_.clear();
            return CloseChildOf(waiting->second.front());
        }
    }
    FlushAttributes();
    OpenChild(i + 1);
    return true;
}

void XmlScanner::OpenChild(unsigned long contentFirst) {
    const size_t depth = levels_.size();
    Level& parent = levels_.back();
    if (parent.stopped) return;
    Spend();
    parent.childOpen = true;
    parent.tokensAtOpen = tokens_;
    const bool closable = !overlong_ && token_.size() <= kMaxNameBytes;
    Level child;
    if (closable) {
        parent.closePattern = "/" + token_;
        closers_[parent.closePattern].push_back(depth - 1);
        child.owned = std::make_unique<CXMLElement>();
        child.owned->Create(token_.c_str(), XML_ELEMENT);
        child.element = child.owned.get();
    }
    child.first = contentFirst;
    child.tagsBefore = tags_;
    child.stopped = !closable || static_cast<int>(depth) > maxDepth_;
    levels_.push_back(std::move(child));
}

// The end tag of the child open at depth: every level inside that child ends where the tag starts.
bool XmlScanner::CloseChildOf(size_t depth) {
    while (levels_.size() > depth + 2) PopLevel();
    const int result = LevelResult(levels_.back(), tagStart_, tags_ - 1, textFromAtTag_, tokens_ - 1);
    std::unique_ptr<CXMLElement> child = PopLevel();
    Level& parent = levels_[depth];
    StopWaiting(parent);
    parent.childOpen = false;
    parent.element->AppendChild(child.release());
    if (!result) {
        parent.stopped = true;
        return depth != 0;
    }
    parent.result = result;
    return true;
}

// The level no longer waits for its child's end tag. Levels stop waiting innermost first, so a level is the last
// one waiting for its pattern.
void XmlScanner::StopWaiting(Level& level) {
    if (level.closePattern.empty()) return;
    const auto waiting = closers_.find(level.closePattern);
    waiting->second.pop_back();
    if (waiting->second.empty()) closers_.erase(waiting);
    level.closePattern.clear();
}

// Removes the innermost level, and its wait for an end tag; its element goes back to the caller.
std::unique_ptr<CXMLElement> XmlScanner::PopLevel() {
    Level& level = levels_.back();
    StopWaiting(level);
    std::unique_ptr<CXMLElement> element = std::move(level.owned);
    levels_.pop_back();
    return element;
}

// A level's content without any tag becomes one text; otherwise its result is its last element's, or 0 when a
// start tag was left open with tags after it.
int XmlScanner::LevelResult(Level& level, unsigned long end, unsigned long tagsBeforeEnd, unsigned long textFrom,
                            unsigned long tokensBeforeEnd) {
    if (level.stopped) return 0;
    if (tagsBeforeEnd == level.tagsBefore) {
        const unsigned long from = std::max(level.first, textFrom);
        Spend();
        const std::string text =
            Unescape(std::string_view(reinterpret_cast<const char*>(b_) + from, end > from ? end - from : 0));
        auto node = std::make_unique<CXMLElement>();
        node->Create(text.c_str(), XML_TEXT);
        level.element->AppendChild(node.release());
        return 1;
    }
    if (level.childOpen && tokensBeforeEnd > level.tokensAtOpen) return 0;
    return level.result;
}

}  // namespace SkyvaneLib
