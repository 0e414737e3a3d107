// The layer's text services: the line table (wrap, empty text, edits broken again in place), undo and redo
// with typing merged, the line queries with their exact answers, code page 0 text, keys and limits, the
// clipboard and drawing of a password, plain-text streams, scrolling through the host, zoom and formats.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "plat/codepage.h"
#include "plat/gdi_testing.h"
#include "plat/testing.h"
#include "richedit/text_doc.h"
#include "richedit/text_layout.h"
#include "support/FakeTextHost.h"
#include "support/Fonts.h"
#include "support/Headless.h"

namespace {

using plat::richedit::Layout;
using plat::richedit::Shape;
using plat::richedit::TextDoc;
using plat::richedit::UndoKind;

// The comma expression runs the pinning call once during static initialisation, before any test
// runs; the bool only exists to make that happen.
const bool kFontsPinned = (testsupport::PinTestFonts(), true);

// Every character 10 pixels wide.
struct TenPixels final : plat::richedit::Advances {
  // A fixed advance turns each wrap width into a character count: width 35 fits three characters
  // and width 65 fits six.
  int Of(char32_t) override { return 10; }
};

// Renders the line table as space-separated start+length pairs, such as "0+4 4+4 8+3", so a whole
// layout compares as one string.
std::string Lines(const Layout& layout) {
  std::string s;
  for (int i = 0; i < layout.Count(); ++i) {
    const plat::richedit::Line& l = layout.At(i);
    s += (s.empty() ? "" : " ") + std::to_string(l.start) + "+" + std::to_string(l.length);
  }
  return s;
}

TEST(TextLayoutTest, LineTableOfWrappedAndUnwrappedText) {
  struct Case {
    std::u16string text;
    int wrap;
    bool multiline;
    const char* lines;  // start+length, the paragraph's CR counted with its last line
  };
  // At wrap 65, "aaa bbb" needs 70, so the first line breaks after "aaa " as 0+4. At 75 those
  // seven characters fit and the trailing blank hangs, giving 0+8. A trailing CR leaves an empty
  // last line (3+0). A non-positive wrap or a single-line shape gives one line, and "abcdefghij"
  // has no blank, so it breaks mid-word every three characters.
  const Case cases[] = {
      {u"", 100, true, "0+0"},
      {u"abc", 100, true, "0+3"},
      {u"ab\rcd", 100, true, "0+3 3+2"},
      {u"ab\r", 100, true, "0+3 3+0"},
      {u"aaa bbb ccc", 65, true, "0+4 4+4 8+3"},
      {u"aaa bbb ccc", 75, true, "0+8 8+3"},
      {u"aaa   bbb", 35, true, "0+6 6+3"},  // blanks hang past the edge
      {u"abcdefghij", 35, true, "0+3 3+3 6+3 9+1"},
      {u"aaa bbb ccc", 0, true, "0+11"},
      {u"aaa bbb ccc", -5, true, "0+11"},
      {u"aaa bbb ccc", 35, false, "0+11"},
      {u"a\tb", 100, true, "0+3"},
  };
  TenPixels ten;
  for (const Case& c : cases) {
    Shape shape;
    shape.advances = &ten;
    shape.wrap = c.wrap;
    shape.multiline = c.multiline;
    Layout layout;
    layout.Build(c.text, shape);
    EXPECT_EQ(Lines(layout), c.lines) << plat::Utf16ToUtf8(c.text) << " at " << c.wrap;
  }
}

TEST(TextLayoutTest, EditsBreakAgainOnlyWhatTheyTouchAndMatchAFreshLayout) {
  TenPixels ten;
  Shape shape;
  shape.advances = &ten;
  shape.wrap = 95;
  std::u16string text = u"one two three\rfour five six seven\r\reight nine";
  Layout layout;
  layout.Build(text, shape);
  // A fixed seed makes the 400 edits repeat exactly, so a reported failing step can be reproduced.
  std::mt19937 random(15);  // a fixed sequence of edits
  const std::u16string pieces[] = {u"x", u" ", u"\r", u"word ", u"a\rb", u""};
  for (int step = 0; step < 400; ++step) {
    // pos may equal the length, which appends, and removed is capped at what remains after pos, so
    // replace stays within the text. An empty piece makes the step a pure deletion.
    const long pos = static_cast<long>(random() % (text.size() + 1));
    const long removed = std::min<long>(static_cast<long>(random() % 4), static_cast<long>(text.size()) - pos);
    const std::u16string& piece = pieces[random() % 6];
    text.replace(static_cast<size_t>(pos), static_cast<size_t>(removed), piece);
    // Change carries the position, the count removed and the count inserted. After each
    // incremental Update, the result must match a layout built from scratch.
    layout.Update(text, shape, plat::richedit::Change{pos, removed, static_cast<long>(piece.size())});
    Layout fresh;
    fresh.Build(text, shape);
    ASSERT_EQ(Lines(layout), Lines(fresh)) << "step " << step;
  }
  // A character typed at the end of a long text touches its last line only.
  std::u16string many;
  // 2000 paragraphs of 12 characters plus CR each end in a break, so the table has 2001 lines,
  // with an empty line at index 2000.
  for (int i = 0; i < 2000; ++i) many += u"line of text\r";
  shape.wrap = 500;
  layout.Build(many, shape);
  many += u"x";
  const Layout::Touched t = layout.Update(many, shape, plat::richedit::Change{static_cast<long>(many.size()) - 1, 0, 1});
  EXPECT_EQ(t.first, 2000);
  EXPECT_EQ(t.before, 1);
  EXPECT_EQ(t.after, 1);
}

TEST(TextDocTest, TypingMergesUntilTheCaretMovesAndANewChangeClearsRedo) {
  TextDoc doc;
  // Each character goes in at the caret, so the three Typing steps are contiguous and merge into
  // one undo step.
  for (char16_t c : std::u16string(u"abc")) doc.Replace(doc.Caret(), doc.Caret(), std::u16string(1, c), UndoKind::Typing);
  // Moving the selection ends the merge, so the X becomes its own step and is undone first.
  doc.SetSel(1, 1);
  doc.Replace(1, 1, u"X", UndoKind::Typing);
  EXPECT_EQ(doc.Text(), u"aXbc");
  plat::richedit::Change change;
  ASSERT_TRUE(doc.Undo(change));
  EXPECT_EQ(doc.Text(), u"abc");
  ASSERT_TRUE(doc.Undo(change));  // the three typed characters were one step
  EXPECT_EQ(doc.Text(), u"");
  EXPECT_FALSE(doc.CanUndo());
  ASSERT_TRUE(doc.Redo(change));
  EXPECT_EQ(doc.Text(), u"abc");
  // Any new undoable change drops the redo history.
  doc.Replace(3, 3, u"!", UndoKind::Step);
  EXPECT_FALSE(doc.CanRedo());

  // Runs of Backspace make one step; a change that cannot be undone forgets every step.
  doc.SetSel(4, 4);
  // Removing 3..4 and then 2..3 deletes "!" and then "c" at adjacent positions, so the two
  // Backspaces merge and one Undo restores "abc!".
  doc.Replace(3, 4, u"", UndoKind::Backspace);
  doc.Replace(2, 3, u"", UndoKind::Backspace);
  EXPECT_EQ(doc.Text(), u"ab");
  ASSERT_TRUE(doc.Undo(change));
  EXPECT_EQ(doc.Text(), u"abc!");
  // UndoKind::None marks a change that cannot be undone, and it empties both the undo and redo
  // stacks.
  doc.Replace(0, 0, u">", UndoKind::None);
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_FALSE(doc.CanRedo());
}

TEST(TextDocTest, TheUndoLimitKeepsTheNewestStepsAndZeroTurnsUndoOff) {
  TextDoc doc;
  EXPECT_EQ(doc.UndoLimit(), 100u);
  // The default limit is 100, so of 120 appended steps only the newest 100 undo, leaving the first
  // 20 characters.
  for (int i = 0; i < 120; ++i) doc.Replace(doc.Length(), doc.Length(), u"x", UndoKind::Step);
  plat::richedit::Change change;
  int undone = 0;
  while (doc.Undo(change)) ++undone;
  EXPECT_EQ(undone, 100);
  EXPECT_EQ(doc.Length(), 20);
  // SetUndoLimit returns the limit it set. With a limit of 2, only the last two of five insertions
  // can be undone.
  EXPECT_EQ(doc.SetUndoLimit(2), 2u);
  for (int i = 0; i < 5; ++i) doc.Replace(0, 0, u"y", UndoKind::Step);
  undone = 0;
  while (doc.Undo(change)) ++undone;
  EXPECT_EQ(undone, 2);
  // A limit of 0 keeps no steps, so even a single change cannot be undone.
  doc.SetUndoLimit(0);
  doc.Replace(0, 0, u"z", UndoKind::Step);
  EXPECT_FALSE(doc.CanUndo());
}

// Each test gets its own host. The tests read back what it collected: notes, scroll ranges and
// positions.
class TextServicesTest : public testsupport::HeadlessTest {
 protected:
  FakeTextHost host;
};

// The test calls the exported factory directly. A non-null outer unknown asks for aggregation,
// which must be refused with CLASS_E_NOAGGREGATION and the out pointer set to null; it starts at
// 0x1, so a call that leaves it untouched is caught.
TEST_F(TextServicesTest, TheBuiltInLibraryMakesTextServicesWithoutAggregation) {
  HMODULE module = LoadLibraryA("msftedit.dll");
  ASSERT_NE(module, nullptr);
  auto create = reinterpret_cast<PCreateTextServices>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateTextServices")));
  ASSERT_NE(create, nullptr);
  IUnknown* unknown = reinterpret_cast<IUnknown*>(0x1);
  FakeTextHost outer;
  EXPECT_EQ(create(&outer, &host, &unknown), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(unknown, nullptr);
  TextEngine engine(host);
  ASSERT_NE(engine.ts, nullptr);
  void* other = nullptr;
  // The services object must not answer for the host interface.
  EXPECT_EQ(engine.ts->QueryInterface(IID_ITextHost, &other), E_NOINTERFACE);
}

TEST_F(TextServicesTest, LineQueriesAnswerExactly) {
  TextEngine e(host);
  EXPECT_EQ(e.Send(EM_GETLINECOUNT), 1);  // an empty text has one line
  e.SetText(u"first line\r\nsecond\nthird");
  EXPECT_EQ(e.Text(), u"first line\rsecond\rthird");
  EXPECT_EQ(e.Send(EM_GETLINECOUNT), 3);
  EXPECT_EQ(e.Send(EM_LINEINDEX, 1), 11);
  EXPECT_EQ(e.Send(EM_LINEINDEX, 3), -1);
  EXPECT_EQ(e.Send(EM_LINELENGTH, 13), 6);  // a character index, not a line number
  EXPECT_EQ(e.Send(EM_LINELENGTH, 1), 10);
  // An index past the end gives length 0, while EM_EXLINEFROMCHAR clamps 999 to the last line, 2.
  EXPECT_EQ(e.Send(EM_LINELENGTH, 99), 0);
  EXPECT_EQ(e.Send(EM_EXLINEFROMCHAR, 0, 18), 2);
  EXPECT_EQ(e.Send(EM_EXLINEFROMCHAR, 0, 999), 2);

  // EM_GETLINE writes at most the count in the buffer's first WORD and no terminator.
  WCHAR buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  buffer[0] = 4;
  EXPECT_EQ(e.Send(EM_GETLINE, 0, reinterpret_cast<LPARAM>(buffer)), 4);
  EXPECT_EQ(std::u16string(buffer, 6), u"firs##");
  buffer[0] = 15;
  EXPECT_EQ(e.Send(EM_GETLINE, 1, reinterpret_cast<LPARAM>(buffer)), 6);
  EXPECT_EQ(std::u16string(buffer, 7), u"second#");
  buffer[0] = 15;
  EXPECT_EQ(e.Send(EM_GETLINE, 7, reinterpret_cast<LPARAM>(buffer)), 0);

  // Positions and points agree; a position past the end writes nothing.
  POINTL pt{-7, -7};
  e.Send(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&pt), 13);
  EXPECT_GT(pt.y, 0);
  EXPECT_EQ(e.Send(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&pt)), 13);
  POINTL none{-7, -7};
  // Index 99 is past the end, so the -7 sentinel must survive.
  e.Send(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&none), 99);
  EXPECT_EQ(none.x, -7);
}

TEST_F(TextServicesTest, WordWrapFollowsThePropertyAndTheClientWidth) {
  TextEngine e(host);
  e.SetText(u"one two three four five six seven eight nine ten eleven twelve");
  const LRESULT wrapped = e.Send(EM_GETLINECOUNT);
  EXPECT_GT(wrapped, 2);
  // Turning TXTBIT_WORDWRAP off must give one line, and turning it back on must give the same
  // wrapped count as before.
  e.Change(TXTBIT_WORDWRAP, 0);
  EXPECT_EQ(e.Send(EM_GETLINECOUNT), 1);
  e.Change(TXTBIT_WORDWRAP, TXTBIT_WORDWRAP);
  EXPECT_EQ(e.Send(EM_GETLINECOUNT), wrapped);
  // A zero-width client rect, once signalled as changed, must stop wrapping.
  host.client = RECT{0, 0, 0, 100};  // no width: no wrap
  e.Change(TXTBIT_CLIENTRECTCHANGE, TXTBIT_CLIENTRECTCHANGE);
  EXPECT_EQ(e.Send(EM_GETLINECOUNT), 1);
}

TEST_F(TextServicesTest, CodePageZeroAnswersNarrowWindows1252Text) {
  TextEngine e(host);
  // These are 9 characters in 10 UTF-16 units, because the emoji is a surrogate pair. The narrow
  // count is 9, it becomes 10 with the CR counted as CR LF, and the wide byte count is 10 units
  // times 2, giving 20.
  e.SetText(u"caf\u00e9 \u20ac\r\U0001F600!");
  GETTEXTLENGTHEX narrow{GTL_DEFAULT, CP_ACP};
  EXPECT_EQ(e.Send(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&narrow)), 9);  // the pair is one character
  GETTEXTLENGTHEX crlf{GTL_USECRLF, CP_ACP};
  EXPECT_EQ(e.Send(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&crlf)), 10);
  GETTEXTLENGTHEX wide{GTL_NUMBYTES, CP_WINUNICODE};
  EXPECT_EQ(e.Send(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&wide)), 20);

  char text[32];
  BOOL usedDefault = FALSE;
  GETTEXTEX gt{sizeof text, GT_DEFAULT, CP_ACP, nullptr, &usedDefault};
  // é and € each map to one Windows-1252 byte. The emoji has no narrow form, so it becomes '?' and
  // usedDefault is set.
  EXPECT_EQ(e.Send(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt), reinterpret_cast<LPARAM>(text)), 9);
  EXPECT_STREQ(text, "caf\xE9 \x80\r?!");
  EXPECT_TRUE(usedDefault);
  GETTEXTEX small{5, GT_USECRLF, CP_ACP, nullptr, nullptr};
  // A 5-byte buffer holds four bytes plus the terminator, so the copy stops after "caf" and é and
  // returns 4.
  EXPECT_EQ(e.Send(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&small), reinterpret_cast<LPARAM>(text)), 4);
  EXPECT_STREQ(text, "caf\xE9");
  WCHAR units[32];
  GETTEXTEX gw{sizeof units, GT_USECRLF, CP_WINUNICODE, nullptr, nullptr};
  // The wide copy with CR LF returns 11 units: the 10 units plus the added LF.
  EXPECT_EQ(e.Send(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gw), reinterpret_cast<LPARAM>(units)), 11);
  EXPECT_EQ(std::u16string(units), u"caf\u00e9 \u20ac\r\n\U0001F600!");
}

TEST_F(TextServicesTest, KeysTypeAndEnterBreaksTheLineOnlyOnItsKeyDown) {
  TextEngine e(host);
  e.Send(EM_SETEVENTMASK, 0, ENM_CHANGE);
  e.Send(WM_CHAR, 'a');
  e.Send(WM_CHAR, '\r');  // the character of Enter inserts nothing
  e.Send(WM_KEYDOWN, VK_RETURN);
  // last is the result of the previous Send. S_OK here means VK_RETURN was handled, and S_FALSE
  // below means the key was left to the host.
  EXPECT_EQ(e.last, S_OK);
  e.Send(WM_CHAR, 0xE9);  // CP1252 "é"
  e.Send(WM_UNICHAR, 0x1F600);
  // UNICODE_NOCHAR asks whether WM_UNICHAR is supported. It must answer TRUE and insert nothing,
  // as the text check shows.
  EXPECT_EQ(e.Send(WM_UNICHAR, UNICODE_NOCHAR), TRUE);
  EXPECT_EQ(e.Text(), u"a\r\u00e9\U0001F600");
  e.Send(WM_CHAR, 8);  // Backspace takes the whole pair
  EXPECT_EQ(e.Text(), u"a\r\u00e9");
  // Every change told EN_CHANGE with its data; none once the mask is cleared.
  ASSERT_EQ(host.notes.size(), 5u);
  for (const auto& n : host.notes) EXPECT_TRUE(n.code == EN_CHANGE && n.withData);
  e.Send(EM_SETEVENTMASK, 0, 0);
  e.Send(WM_CHAR, 'b');
  EXPECT_EQ(host.notes.size(), 5u);
  // A key the text services do not use is left to the host.
  e.Send(WM_KEYDOWN, VK_F5);
  EXPECT_EQ(e.last, S_FALSE);

  // One line: Enter is not theirs and a pasted break ends the text.
  host.bits &= ~TXTBIT_MULTILINE;
  e.Change(TXTBIT_MULTILINE, 0);
  e.SetText(u"one\rtwo");
  EXPECT_EQ(e.Text(), u"one");
  e.Send(WM_KEYDOWN, VK_RETURN);
  EXPECT_EQ(e.last, S_FALSE);
}

TEST_F(TextServicesTest, MaximumLengthAndReadOnlyStopTypingButNotTheProgram) {
  // With a limit of 5, seven typed characters leave five, and EN_MAXTEXT is the last notification.
  host.maxLength = 5;
  TextEngine e(host);
  e.Type(u"abcdefg");
  EXPECT_EQ(e.Text(), u"abcde");
  EXPECT_EQ(host.notes.back().code, static_cast<DWORD>(EN_MAXTEXT));
  // Raising the limit to 8 lets EM_REPLACESEL add only three of its six characters.
  host.maxLength = 8;
  e.Change(TXTBIT_MAXLENGTHCHANGE, TXTBIT_MAXLENGTHCHANGE);
  e.Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"123456"));
  EXPECT_EQ(e.Text(), u"abcde123");
  // Read-only blocks typing and Backspace, yet EM_REPLACESEL from the program still replaces "ab"
  // at 0..2 with "Z".
  e.Change(TXTBIT_READONLY, TXTBIT_READONLY);
  e.Type(u"x");
  e.Send(WM_CHAR, 8);
  EXPECT_EQ(e.Text(), u"abcde123");
  e.Select(0, 2);
  e.Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"Z"));
  EXPECT_EQ(e.Text(), u"Zcde123");
}

TEST_F(TextServicesTest, UndoRedoMergeTypingAndFollowTheLimit) {
  TextEngine e(host);
  e.Type(u"abc");
  e.Send(WM_KEYDOWN, VK_LEFT);  // a caret move ends the typed step
  e.Type(u"X");
  EXPECT_EQ(e.Text(), u"abXc");
  EXPECT_EQ(e.Send(EM_UNDO), TRUE);
  EXPECT_EQ(e.Text(), u"abc");
  EXPECT_EQ(e.Send(EM_UNDO), TRUE);
  EXPECT_EQ(e.Text(), u"");
  EXPECT_EQ(e.Send(EM_CANUNDO), FALSE);
  EXPECT_EQ(e.Send(EM_REDO), TRUE);
  EXPECT_EQ(e.Text(), u"abc");
  EXPECT_EQ(e.Send(EM_CANREDO), TRUE);
  e.Type(u"d");  // a new change clears what could be redone
  EXPECT_EQ(e.Send(EM_CANREDO), FALSE);
  // A change that cannot be undone forgets the steps before it.
  e.Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"!"));
  EXPECT_EQ(e.Send(EM_CANUNDO), FALSE);
  // With a limit of 1, the typed x and the typed y after Home are separate steps, and only the
  // newer one survives. One Undo removes y, a second one fails, and "abcd!x" remains.
  EXPECT_EQ(e.Send(EM_SETUNDOLIMIT, 1), 1);
  e.Type(u"x");
  e.Send(WM_KEYDOWN, VK_HOME);
  e.Type(u"y");
  EXPECT_EQ(e.Send(EM_UNDO), TRUE);
  EXPECT_EQ(e.Send(EM_UNDO), FALSE);
  EXPECT_EQ(e.Text(), u"abcd!x");
  // EM_EMPTYUNDOBUFFER also clears redo, so the y just undone can no longer be redone.
  e.Send(EM_EMPTYUNDOBUFFER);
  EXPECT_EQ(e.Send(EM_CANREDO), FALSE);
}

TEST_F(TextServicesTest, APasswordIsNeitherCopiedNorCutNorDrawnInTheClear) {
  host.bits |= TXTBIT_USEPASSWORD;
  TextEngine secret(host);
  secret.SetText(u"hunter2");
  // The clipboard is seeded, so a copy or cut that wrote anything would show up. Both must leave
  // the clipboard and the text untouched, and (0, -1) selects the whole text.
  plat::SetClipboardText(u"before");
  secret.Select(0, -1);
  secret.Send(WM_COPY);
  secret.Send(WM_CUT);
  std::u16string clip;
  ASSERT_TRUE(plat::GetClipboardText(clip));
  EXPECT_EQ(clip, u"before");
  EXPECT_EQ(secret.Text(), u"hunter2");
  // The selection is cleared before drawing, so a highlight cannot make the two pictures differ.
  secret.Select(0, 0);

  FakeTextHost plainHost;
  TextEngine masked(plainHost);
  // A plain engine showing seven literal asterisks is the reference. The password engine must draw
  // exactly the same pixels, and more than 20 inked pixels show that something was drawn.
  masked.SetText(u"*******");
  plat::testing::MemoryDib a(200, 40, 0xFFFFFFFF), b(200, 40, 0xFFFFFFFF);
  const RECT rc{0, 0, 200, 40};
  secret.ts->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, a.dc, nullptr, &rc, nullptr, nullptr, nullptr, 0, 0);
  masked.ts->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, b.dc, nullptr, &rc, nullptr, nullptr, nullptr, 0, 0);
  int inked = 0;
  for (int i = 0; i < 200 * 40; ++i) {
    ASSERT_EQ(a.px[i], b.px[i]) << "pixel " << i;
    inked += a.px[i] != 0xFFFFFFFF;
  }
  EXPECT_GT(inked, 20);

  // An ordinary text copies with CR LF line ends.
  masked.SetText(u"a\rb");
  masked.Select(0, -1);
  masked.Send(WM_COPY);
  ASSERT_TRUE(plat::GetClipboardText(clip));
  EXPECT_EQ(clip, u"a\r\nb");
}

TEST_F(TextServicesTest, TheBackIsFilledOnlyWhenOpaque) {
  TextEngine e(host);
  const RECT rc{0, 0, 50, 20};
  plat::testing::MemoryDib opaque(50, 20, 0xFF123456), transparent(50, 20, 0xFF123456);
  e.ts->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, opaque.dc, nullptr, &rc, nullptr, nullptr, nullptr, 0, 0);
  // After the host switches to TXTBACK_TRANSPARENT and the change is signalled, the draw must keep
  // the preset 0xFF123456. The opaque draw painted the window colour at (25,10), where there is no
  // text.
  host.back = TXTBACK_TRANSPARENT;
  e.Change(TXTBIT_BACKSTYLECHANGE, 0);
  e.ts->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, transparent.dc, nullptr, &rc, nullptr, nullptr, nullptr, 0, 0);
  EXPECT_EQ(opaque.at(25, 10) & 0xFFFFFF, 0xFFFFFFu);  // the system's window colour
  EXPECT_EQ(transparent.at(25, 10), 0xFF123456u);
}

// Streams read from and write to a string, at most `chunk` bytes a call.
struct Stream {
  std::string data;
  size_t read = 0;
  LONG chunk = 3;
  static DWORD CALLBACK In(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* pcb) {
    auto* s = reinterpret_cast<Stream*>(cookie);
    // n is the smallest of the buffer size, the chunk and what remains, so the 13-byte input
    // arrives as 3,3,3,3,1. Then a call reporting 0 ends the stream.
    const LONG n = std::min<LONG>({cb, s->chunk, static_cast<LONG>(s->data.size() - s->read)});
    std::memcpy(buffer, s->data.data() + s->read, static_cast<size_t>(n));
    s->read += static_cast<size_t>(n);
    *pcb = n;
    return 0;
  }
  static DWORD CALLBACK Out(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* pcb) {
    auto* s = reinterpret_cast<Stream*>(cookie);
    // Only chunk bytes are taken and reported per call, so the caller has to call again for the
    // rest of its buffer.
    const LONG n = std::min(cb, s->chunk);
    s->data.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    *pcb = n;
    return 0;
  }
};

TEST_F(TextServicesTest, PlainTextStreamsInAndOutAndRichTextIsRefused) {
  TextEngine e(host);
  Stream in{"caf\xE9\r\nline\ntwo"};
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&in), 0, &Stream::In};
  // EM_STREAMIN returns the 13 bytes read, and the CR LF and the lone LF both become CR.
  // Streamed-in text is not marked modified.
  EXPECT_EQ(e.Send(EM_STREAMIN, SF_TEXT, reinterpret_cast<LPARAM>(&es)), 13);
  EXPECT_EQ(e.Text(), u"caf\u00e9\rline\rtwo");
  EXPECT_EQ(e.Send(EM_GETMODIFY), 0);

  Stream out;
  EDITSTREAM os{reinterpret_cast<DWORD_PTR>(&out), 0, &Stream::Out};
  // Streaming out writes each CR as CR LF, so 13 characters become 15 bytes.
  EXPECT_EQ(e.Send(EM_STREAMOUT, SF_TEXT, reinterpret_cast<LPARAM>(&os)), 15);
  EXPECT_EQ(out.data, "caf\xE9\r\nline\r\ntwo");
  Stream wide;
  EDITSTREAM ws{reinterpret_cast<DWORD_PTR>(&wide), 0, &Stream::Out};
  e.Select(0, 3);
  // SF_UNICODE with SFF_SELECTION writes the three selected characters as little-endian UTF-16,
  // which is 6 bytes, and returns 3.
  EXPECT_EQ(e.Send(EM_STREAMOUT, SF_TEXT | SF_UNICODE | SFF_SELECTION, reinterpret_cast<LPARAM>(&ws)), 3);
  EXPECT_EQ(wide.data, std::string("c\0a\0f\0", 6));

  Stream rtf{"{\\rtf1 x}"};
  EDITSTREAM rs{reinterpret_cast<DWORD_PTR>(&rtf), 0, &Stream::In};
  // SF_RTF is refused in both directions: nothing is read, dwError is set, nothing is written and
  // the text is unchanged.
  EXPECT_EQ(e.Send(EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&rs)), 0);
  EXPECT_NE(rs.dwError, 0u);
  EXPECT_EQ(e.Send(EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&rs)), 0);
  EXPECT_EQ(e.Text(), u"caf\u00e9\rline\rtwo");
}

TEST_F(TextServicesTest, ScrollingGoesThroughTheHostInPixels) {
  host.scrollBars = WS_VSCROLL;
  TextEngine e(host);
  std::u16string text;
  // Thirty paragraphs each ending in CR make 31 lines, the last one empty, so max is 31 line
  // heights.
  for (int i = 0; i < 30; ++i) text += u"line\r";
  e.SetText(text);
  ASSERT_FALSE(host.ranges.empty());
  const FakeTextHost::Range range = host.ranges.back();
  EXPECT_EQ(range.bar, SB_VERT);
  EXPECT_EQ(range.min, 0);
  const int lineHeight = range.max / 31;
  EXPECT_EQ(range.max, 31 * lineHeight);  // the content's height: the host takes the client height off
  // A line down moves one line height and a page down moves 100 pixels, the page these
  // expectations use. SB_BOTTOM stops one page short of max.
  e.Send(WM_VSCROLL, SB_LINEDOWN);
  EXPECT_EQ(host.positions.back(), lineHeight);
  e.Send(WM_VSCROLL, SB_PAGEDOWN);
  EXPECT_EQ(host.positions.back(), lineHeight + 100);
  e.Send(WM_VSCROLL, SB_BOTTOM);
  EXPECT_EQ(host.positions.back(), range.max - 100);
  // SB_THUMBPOSITION takes its position from the high word, here 100.
  e.Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 100));
  EXPECT_EQ(host.positions.back(), 100);
  e.Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120));  // three lines up
  EXPECT_EQ(host.positions.back(), 100 - 3 * lineHeight);

  // Ctrl+wheel zooms by tenths; the ratio must stay within 1/64 and 64.
  int num = -1, den = -1;
  // With MK_CONTROL, one notch zooms in by a tenth, so num*100/den reads 110.
  e.Send(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120));
  e.Send(EM_GETZOOM, reinterpret_cast<WPARAM>(&num), reinterpret_cast<LPARAM>(&den));
  EXPECT_EQ(num * 100 / den, 110);
  // 64:1 is the largest accepted ratio, while 65:1 and 1:65 are refused. 0:0 is accepted and reads
  // back with numerator 0.
  EXPECT_EQ(e.Send(EM_SETZOOM, 64, 1), TRUE);
  EXPECT_EQ(e.Send(EM_SETZOOM, 65, 1), FALSE);
  EXPECT_EQ(e.Send(EM_SETZOOM, 1, 65), FALSE);
  EXPECT_EQ(e.Send(EM_SETZOOM, 0, 0), TRUE);
  e.Send(EM_GETZOOM, reinterpret_cast<WPARAM>(&num), reinterpret_cast<LPARAM>(&den));
  EXPECT_EQ(num, 0);
}

TEST_F(TextServicesTest, OneCharacterFormatChangesOnlyForTheWholeRichText) {
  TextEngine e(host);
  e.SetText(u"some text");
  CHARFORMAT2A cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_BOLD | CFM_FACE;
  cf.dwEffects = CFE_BOLD;
  std::strcpy(cf.szFaceName, "Liberation Serif");
  e.Select(0, 4);
  // In rich text, the format call on part of the text returns 0, while the whole text selected
  // returns 1.
  EXPECT_EQ(e.Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)), 0);
  e.Select(0, -1);
  EXPECT_EQ(e.Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)), 1);
  e.Change(TXTBIT_RICHTEXT, 0);  // plain text has one format whatever is selected
  e.Select(0, 4);
  EXPECT_EQ(e.Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)), 1);

  CHARFORMAT2W out{};
  out.cbSize = sizeof out;
  // The read-back marks every CFM_ALL field valid, returns the face in wide form, shows bold, and
  // gives a height of 200 twips.
  EXPECT_EQ(static_cast<DWORD>(e.Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&out))),
            static_cast<DWORD>(CFM_ALL));
  EXPECT_EQ(std::u16string(out.szFaceName), u"Liberation Serif");
  EXPECT_TRUE(out.dwEffects & CFE_BOLD);
  EXPECT_EQ(out.yHeight, 200);
  CHARFORMAT2A narrow{};
  narrow.cbSize = sizeof narrow;
  e.Send(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&narrow));
  // The default format gives the same face through the narrow structure.
  EXPECT_STREQ(narrow.szFaceName, "Liberation Serif");
  CHARFORMAT2A odd{};
  odd.cbSize = 50;
  // A cbSize of 50 is not accepted, so the set returns 0.
  EXPECT_EQ(e.Send(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&odd)), 0);
}

}  // namespace
