// The update query's reply against the component version table, and the download's speed text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/UpdateFrameWnd.h"
#include "foundation/CheckVersionUI.h"

namespace {

using namespace SkyvaneLib;

class UpdateReplyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CheckVersionUI::GetVersion(); }
  static void TearDownTestSuite() { CheckVersionUI::FreeVersion(); }
  // A reply listing every record of the table, the one at `changed` with another version.
  static std::string Reply(int changed = -1, bool link = true, int twice = -1, int skip = -1) {
    std::string body = "<?xml version=\"1.0\"?><update>";
    if (link) body += "<lien>http://127.0.0.1/pro/downloadexe.php</lien>";
    for (int i = 0; i < CheckVersionUI::GetSizeVersion(); ++i) {
      if (i == skip) continue;
      const ParamsFileEx* e = CheckVersionUI::GetVersionAt(i);
      char version[64];
      std::snprintf(version, sizeof version, "%d.%d.%d.%d", e->wVersion[0], e->wVersion[1], e->wVersion[2],
                    e->wVersion[3] + (i == changed ? 1 : 0));
      std::string item = std::string("<c><nom_file>") + e->szName + "</nom_file><version_file>" + version +
                         "</version_file></c>";
      body += item;
      if (i == twice) body += item;
    }
    return body + "</update>";
  }
  // The records the table could read (those with a name), in order.
  static std::vector<int> Named() {
    std::vector<int> out;
    for (int i = 0; i < CheckVersionUI::GetSizeVersion(); ++i)
      if (CheckVersionUI::GetVersionAt(i)->szName[0]) out.push_back(i);
    return out;
  }
};

TEST_F(UpdateReplyTest, EveryComponentCurrentMeansUpToDateAndOneDifferentOffersTheUpdate) {
  const std::vector<int> named = Named();
  ASSERT_GT(named.size(), 2u);
  // The table also holds components this system lacks (no name): they are not waited for.
  ASSERT_LT(named.size(), static_cast<size_t>(CheckVersionUI::GetSizeVersion()));
  CStdString link;
  EXPECT_EQ(ReadUpdateReply(Reply().c_str(), link), 1);
  EXPECT_EQ(link, "http://127.0.0.1/pro/downloadexe.php");
  EXPECT_EQ(ReadUpdateReply(Reply(named[1]).c_str(), link), 2);
  EXPECT_EQ(ReadUpdateReply(Reply(named[0]).c_str(), link), 2);
  // A component missing, or listed twice while another is missing, is not "everything current".
  EXPECT_EQ(ReadUpdateReply(Reply(-1, true, -1, named[2]).c_str(), link), 2);
  EXPECT_EQ(ReadUpdateReply(Reply(-1, true, named[1], named[2]).c_str(), link), 2);
  CStdString none;
  EXPECT_EQ(ReadUpdateReply(Reply(-1, false).c_str(), none), 1);
  EXPECT_TRUE(none.IsEmpty());
}

TEST_F(UpdateReplyTest, AReplyThatIsNoUpdateDocumentIsAFailure) {
  CStdString link;
  for (const char* reply : {"", "<user><etat>1</etat></user>", "<update><lien>x</update>", "not xml at all"})
    EXPECT_EQ(ReadUpdateReply(reply, link), 0) << reply;
  // The link is kept to 254 characters.
  const std::string longLink(400, 'h');
  EXPECT_EQ(ReadUpdateReply(("<update><lien>" + longLink + "</lien></update>").c_str(), link), 2);
  EXPECT_EQ(link.GetLength(), 254);
}

TEST(DownloadSpeedTest, UnitsStepByThousands) {
  const struct {
    double speed;
    const char* text;
  } cases[] = {{0, "0.0 b/s"},           {999, "999.0 b/s"},      {1000, "1.0 Kb/s"},     {1500000, "1.5 Mb/s"},
               {2.5e9, "2.5 Gb/s"},      {7e12, "7.0 Tb/s"},      {5e15, "5000.0 Tb/s"}};
  for (const auto& c : cases) EXPECT_EQ(DownloadSpeedText(c.speed), c.text) << c.speed;
}

}  // namespace
