// The settings model: which instance publishes, the lists by slot, the text lines and their count.
#include <gtest/gtest.h>

#include <memory>

#include "media/preview/PreviewIHM.h"

using namespace SkyvaneLib;

namespace {

// The static m_iType counts living instances. Only one made while the count is 0 is "Live" and
// publishes. The next is "Preview", and later ones are "Preview-0", "Preview-1" and so on, in
// order of creation.
TEST(PreviewIHM, OnlyThePreviewMadeWhileNoneIsAlivePublishes) {
  // The count must start at 0, so no earlier test may leave an instance alive.
  ASSERT_EQ(CPreviewIHM::m_iType, 0);
  auto first = std::make_unique<CPreviewIHM>();
  auto second = std::make_unique<CPreviewIHM>();
  EXPECT_STREQ(first->GetInstanceName(), "Live");
  EXPECT_STREQ(second->GetInstanceName(), "Preview");
  EXPECT_TRUE(first->_GetStreamLive());
  EXPECT_FALSE(second->_GetStreamLive());
  EXPECT_EQ(CPreviewIHM::m_iType, 2);
  {
    // A copy is one more live instance, with fonts of its own.
    CPreviewIHM copy(*second);
    // The copy raises the count from 2 to 3, just as a freshly built instance would.
    EXPECT_EQ(CPreviewIHM::m_iType, 3);
    EXPECT_STREQ(copy.GetInstanceName(), "Preview-0");
    // The copy gets a font handle of its own rather than sharing the source's.
    EXPECT_NE(copy._GetFontText(), second->_GetFontText());
    EXPECT_NE(copy._GetFontText(), nullptr);
    CPreviewIHM fourth, fifth;
    EXPECT_STREQ(fourth.GetInstanceName(), "Preview-1");
    EXPECT_STREQ(fifth.GetInstanceName(), "Preview-2");
  }
  first.reset();
  second.reset();
  // The scope's three instances and these two are gone, so the count is back to 0 and the next
  // instance is live again.
  EXPECT_EQ(CPreviewIHM::m_iType, 0);
  CPreviewIHM again;
  EXPECT_TRUE(again._GetStreamLive());
  // Each toggle flips the live state, so two toggles restore it.
  again._ToggleStreamLive();
  EXPECT_FALSE(again._GetStreamLive());
  again._ToggleStreamLive();
  EXPECT_TRUE(again._GetStreamLive());
}

TEST(PreviewIHM, DefaultsListsByTheSelectedSlotAndTextLines) {
  CPreviewIHM settings;
  EXPECT_EQ(settings._GetBackgroundColorBank(0), 0x78u);
  EXPECT_EQ(settings._GetBackgroundColorBank(1), 0x78u);
  EXPECT_EQ(settings._GetBackgroundColorText(), 0xE9B963u);
  EXPECT_EQ(settings._GetRgbColorDate(), 0x96FFFFu);
  EXPECT_EQ(settings._GetTransparencyText(), 255);
  EXPECT_EQ(settings._GetTypeDate(), TYPE_DATE_DD_MM_YY);
  EXPECT_EQ(settings._GetTypeTime(), TYPE_TIME_NONE);
  EXPECT_EQ(settings._GetTypeDateTimeSize(), TYPE_DATETIME_SIZE_LARGE);
  EXPECT_EQ(settings._GetLigneText(), 1);
  LOGFONTA lf;
  // GetObjectA returns the number of bytes it copied, so getting the full LOGFONTA size shows the
  // handle is a font.
  ASSERT_EQ(GetObjectA(settings._GetFontText(), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, 24);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_STREQ(lf.lfFaceName, "Times New Roman");

  auto* image0 = settings._GetFriendListImagePointeur();
  auto* video0 = settings._GetFriendListVideoPointeur();
  auto* audio = settings._GetFriendListAudioPointeur();
  // Selecting the small base switches the image and video lists to slot 1's own, while both slots
  // share one audio list.
  settings._SetSelectSmallBase(true);
  EXPECT_NE(settings._GetFriendListImagePointeur(), image0);
  EXPECT_NE(settings._GetFriendListVideoPointeur(), video0);
  EXPECT_NE(settings._GetFriendListImagePointeur(), settings._GetFriendListVideoPointeur());
  EXPECT_EQ(settings._GetFriendListAudioPointeur(), audio);
  settings._SetSelectSmallBase(false);
  EXPECT_EQ(settings._GetFriendListImagePointeur(), image0);

  // A line never set reads as an empty string.
  EXPECT_EQ(settings._GetText(7), "");
  settings._SetText(99, "dernière ligne");
  EXPECT_EQ(settings._GetText(99), "dernière ligne");
  // Outside the 100 lines nothing is read or written.
  settings._SetText(100, "x");
  settings._SetText(-1, "x");
  EXPECT_EQ(settings._GetText(100), "");
  // The count is kept within the lines there are.
  const struct {
    int set, got;
  } counts[] = {{3, 3}, {100, 100}, {101, 100}, {5000, 100}, {0, 0}, {-2, 0}};
  for (const auto& c : counts) {
    settings._SetLigneText(c.set);
    EXPECT_EQ(settings._GetLigneText(), c.got) << c.set;
  }
  // Only slots 0 and 1 exist, so slot 2 reads 0 even after a set.
  settings._SetBackgroundColorBank(2, 0x123456);
  EXPECT_EQ(settings._GetBackgroundColorBank(2), 0u);
}

}  // namespace
