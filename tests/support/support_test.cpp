// The test helpers themselves: the answerer must see what a box shows and press
// the chosen button; the INI fixture must put a section back as it was.
#include <gtest/gtest.h>

#include "dialog_answerer.h"
#include "ini_fixture.h"

TEST(DialogAnswerer, ReadsABoxAndPressesTheChosenButton) {
  DialogAnswerer answerer;
  answerer.Press(IDNO);
  int pressed = MessageBoxA(nullptr, "Delete all files?", "Caption here",
                            MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(IDNO, pressed);
  ASSERT_EQ(1u, answerer.seen().size());
  const SeenDialog &box = answerer.seen()[0];
  EXPECT_EQ("Caption here", box.caption);
  EXPECT_EQ("Delete all files?", box.text);
  ASSERT_EQ(3u, box.buttons.size());
  EXPECT_TRUE(box.HasButton(IDYES));
  EXPECT_TRUE(box.HasButton(IDNO));
  EXPECT_TRUE(box.HasButton(IDCANCEL));
  EXPECT_FALSE(box.HasButton(IDOK));
  EXPECT_EQ(IDI_QUESTION, box.icon);
}

TEST(DialogAnswerer, AnswersBoxesInTurnThenTheDefault) {
  DialogAnswerer answerer(IDOK);
  answerer.Press(IDCANCEL);
  EXPECT_EQ(IDCANCEL, MessageBoxA(nullptr, "first", "t", MB_OKCANCEL | MB_ICONINFORMATION));
  EXPECT_EQ(IDOK, MessageBoxA(nullptr, "second", "t", MB_OKCANCEL | MB_ICONWARNING));
  ASSERT_EQ(2u, answerer.seen().size());
  EXPECT_EQ(IDI_INFORMATION, answerer.seen()[0].icon);
  EXPECT_EQ("second", answerer.seen()[1].text);
  EXPECT_EQ(IDI_WARNING, answerer.seen()[1].icon);
}

TEST(ScopedIniSection, RestoresWinIniSectionAndPrivateFile) {
  WriteProfileStringA("SupportTest", "kept", "old");
  WritePrivateProfileStringA("S", "k", "before", "SUPPORT.INI");
  {
    ScopedIniSection win("SupportTest");
    ScopedIniSection priv("S", "SUPPORT.INI");
    EXPECT_EQ("old", win.Get("kept"));
    win.Clear();
    EXPECT_FALSE(win.Has("kept"));
    win.Set("added", "");
    EXPECT_TRUE(win.Has("added"));
    priv.Set("k", "during");
    EXPECT_EQ("during", priv.Get("k"));
  }
  char buf[64];
  GetProfileStringA("SupportTest", "kept", "", buf, sizeof buf);
  EXPECT_STREQ("old", buf);
  GetProfileStringA("SupportTest", "added", "missing", buf, sizeof buf);
  EXPECT_STREQ("missing", buf);
  GetPrivateProfileStringA("S", "k", "", buf, sizeof buf, "SUPPORT.INI");
  EXPECT_STREQ("before", buf);
  WriteProfileStringA("SupportTest", nullptr, nullptr);
  WritePrivateProfileStringA("S", nullptr, nullptr, "SUPPORT.INI");
}
