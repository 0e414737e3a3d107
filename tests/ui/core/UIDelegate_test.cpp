/*
 * Tests CEventSource, a list of bool(void*) delegates. The tests add and remove delegates, run
 * them in order until one returns false, convert the source to bool, and copy it. A, B and C
 * append their letter to g_calls, so the string shows which delegates ran and in what order.
 */
#include "ui/core/UIDelegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SkyvaneLib;

namespace {

std::string g_calls;
// A and C return true and B returns false, so B is the one that stops a run.
bool A(void*) { g_calls += "A"; return true; }
bool B(void*) { g_calls += "B"; return false; }
bool C(void*) { g_calls += "C"; return true; }


TEST(EventSourceTest, AddRemoveAndRunTable) {
  struct Case {
    const char* name;
    std::vector<const char*> ops;
    const char* expectCalls;
    bool expectResult;
    bool expectNonEmpty;
  };
  const Case cases[] = {
      {"empty runs true", {}, "", true, false},
      {"duplicate add keeps one", {"+A", "+A"}, "A", true, true},
      {"duplicate add then one removal empties", {"+A", "+A", "-A"}, "", true, false},
      {"false stops the run", {"+A", "+B", "+C"}, "AB", false, true},
      {"middle removal keeps order", {"+A", "+B", "+C", "-B"}, "AC", true, true},
      {"removing an absent one is ignored", {"+C", "-A"}, "C", true, true},
      {"all removed converts to false", {"+A", "+C", "-A", "-C"}, "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEventSource source;
    for (const char* op : c.ops) {
      // In each op, the first character picks add or remove and the second picks the function.
      bool (*fn)(void*) = op[1] == 'A' ? A : op[1] == 'B' ? B : C;
      if (op[0] == '+')
        source += fn;
      else
        source -= fn;
    }
    g_calls.clear();
    // An empty source, or one whose delegates all returned true, yields true.
    EXPECT_EQ(source(nullptr), c.expectResult);
    EXPECT_EQ(g_calls, c.expectCalls);
    // The bool conversion is true only while at least one delegate remains.
    EXPECT_EQ(static_cast<bool>(source), c.expectNonEmpty);
  }
}

TEST(EventSourceTest, DelegatesAreCopiedAndCompareByFunction) {
  CDelegateStatic a(A);
  CEventSource source;
  source += a;
  source += CDelegateStatic(A);  // equal: same object (none) and function
  CEventSource copy(source);     // its own delegates
  // The second add was a duplicate, so removing a once empties the source, while the copy still
  // holds A and runs it once.
  source -= a;
  EXPECT_FALSE(static_cast<bool>(source));
  g_calls.clear();
  EXPECT_TRUE(copy(nullptr));
  EXPECT_EQ(g_calls, "A");
  EXPECT_TRUE(a.Equals(CDelegateStatic(A)));
  EXPECT_FALSE(a.Equals(CDelegateStatic(C)));
}

}  // namespace
