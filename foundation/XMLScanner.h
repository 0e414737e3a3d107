// The scanner behind CXMLFile's loads: reads a document's bytes once, front to back, and builds its tree.
//
// An element's content is the bytes between its start tag and the first end tag of its name; tags inside it are
// read as elements of the content only once that end tag has come. A start tag therefore opens a level that is
// built aside and is kept when its end tag is read (dropped if it never comes); the levels still waiting are at
// most the depth limit, and each byte is looked at once however deep the nesting.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/XMLFile.h"

namespace SkyvaneLib {

class XmlScanner {
public:
    // Element names are read up to this length. The documents' writers make no longer name, so a longer tag
    // opens an element that no end tag closes, and nothing the scanner keeps grows with a tag's length.
    static constexpr size_t kMaxNameBytes = 512;

    // budget: how many elements (kept or not), attributes and texts the document may hold.
    XmlScanner(const unsigned char* bytes, unsigned long first, unsigned long end, int maxDepth,
               unsigned long budget);
    // Appends what bytes [first, end) hold to root; 1 when the document reads whole, 0 otherwise (what was read
    // before the fault, or before the budget ran out, stays appended).
    int Run(CXMLElement* root);

private:
    struct Level {
        CXMLElement* element = nullptr;  // the root, or owned below until the level's end tag is read
        std::unique_ptr<CXMLElement> owned;
        unsigned long first = 0;         // where the content starts
        unsigned long tagsBefore = 0;    // "<" read before the content
        int result = 0;
        bool stopped = false;            // failed (a child that failed, or too deep): reads nothing more
        bool childOpen = false;
        unsigned long tokensAtOpen = 0;  // tags read when the child opened
        std::string closePattern;        // "/" + the open child's name; empty when no end tag can match it
    };
    struct Attribute {
        unsigned long eq, open, close;
    };

    void Spend();
    void StartTag(unsigned long i);
    unsigned long ReadAttribute(unsigned long eq);
    void AppendAttribute(const Attribute& a);
    void FlushAttributes();
    bool EndTag(unsigned long i);
    void OpenChild(unsigned long contentFirst);
    bool CloseChildOf(size_t depth);
    void StopWaiting(Level& level);
    std::unique_ptr<CXMLElement> PopLevel();
    int LevelResult(Level& level, unsigned long end, unsigned long tagsBeforeEnd, unsigned long textFrom,
                    unsigned long tokensBeforeEnd);

    const unsigned char* b_;
    const unsigned long first_, end_;
    const int maxDepth_;
    const unsigned long budget_;
    unsigned long spent_ = 0;
    bool overBudget_ = false;

    // What the byte loop keeps, the same at every level.
    std::string token_;
    bool overlong_ = false;      // the token ran past kMaxNameBytes + 1 bytes
    bool collecting_ = false;
    bool tagPending_ = false;    // a "<" whose token has not been used yet
    bool inTag_ = false;
    unsigned long tagStart_ = 0;
    unsigned long tags_ = 0;     // "<" read
    unsigned long tokens_ = 0;   // non-empty tag tokens read
    // Attribute names read so far. Each "=" looks back over earlier values, so a run of attributes without blanks
    // would name each one after all the others; a document whose names outgrow it does not read.
    unsigned long nameBytes_ = 0;
    bool namesOutgrewDocument_ = false;
    unsigned long textFrom_ = 0, textFromAtTag_ = 0;  // after the last ">", now and at the last "<"
    // Attributes read inside a tag whose token is not complete: an end tag's belong to no element.
    std::vector<Attribute> pending_;

    std::vector<Level> levels_;
    // Each close pattern with the depths of the levels waiting for it, outermost first.
    std::unordered_map<std::string, std::vector<size_t>> closers_;
};

}  // namespace SkyvaneLib
