// The spooler's text routines: the word reader with its quotes and cut words,
// the first number of a text and of selected list box lines, the first word,
// upper-casing and path splitting.
#include <cstring>
#include <string>

#include "spooler_fixture.h"

namespace {

struct Word {
  std::string text;
  SHORT length;
  size_t next;  // where the following word is to be read, from the line's start
};

Word ReadWord(const char *line, size_t from, WORD room) {
  char buffer[100];
  memset(buffer, 'Z', sizeof buffer);
  SHORT length = 12345;
  const char *next = sgetstring(buffer, room, &length, line + from);
  return {std::string(buffer), length, static_cast<size_t>(next - line)};
}

TEST(TextParsing, WordsOfALineOneAfterAnother) {
  const char *line = "lp  server1 LASER.PRN";
  Word w1 = ReadWord(line, 0, 20);
  EXPECT_EQ("lp", w1.text);
  EXPECT_EQ(2, w1.length);
  EXPECT_EQ(3u, w1.next);  // the blank that ended it is consumed
  Word w2 = ReadWord(line, w1.next, 80);
  EXPECT_EQ("server1", w2.text);
  EXPECT_EQ(7, w2.length);
  Word w3 = ReadWord(line, w2.next, 80);
  EXPECT_EQ("LASER.PRN", w3.text);
  EXPECT_EQ(strlen(line), w3.next);
  Word w4 = ReadWord(line, w3.next, 80);
  EXPECT_EQ("", w4.text);
  EXPECT_EQ(0, w4.length);
  EXPECT_EQ(strlen(line), w4.next);
}

TEST(TextParsing, WordsCutToTheirRoomAndTheReadGoesOnBehindThem) {
  const char *line = "ABCDEFGHIJKLMNOPQRSTUVWXY next";  // a word of 25 characters
  Word cut = ReadWord(line, 0, 20);
  EXPECT_EQ("ABCDEFGHIJKLMNOPQRS", cut.text);
  EXPECT_EQ(-19, cut.length);
  EXPECT_EQ(26u, cut.next);
  EXPECT_EQ("next", ReadWord(line, cut.next, 20).text);
  // A word that just fills the room counts as filling it.
  Word full = ReadWord("ABCD", 0, 5);
  EXPECT_EQ("ABCD", full.text);
  EXPECT_EQ(-4, full.length);
  Word fits = ReadWord("ABC", 0, 5);
  EXPECT_EQ(3, fits.length);
}

TEST(TextParsing, QuotedWordsAndTheirEnds) {
  struct Case {
    const char *line;
    const char *word;
    SHORT length;
    size_t next;
  } cases[] = {
      {"\"a b\" c", "a b", 3, 5},          // the character behind the quote is left unread
      {"  \"a b", "a b", 3, 6},            // no closing quote: the end of the text ends it
      {"\"a b\nc\"", "a b", 3, 5},         // ... or the line end, which is consumed
      {"\"\" c", "", 0, 2},                // an empty pair of quotes is an empty word
      {"ab\"cd ef", "ab\"cd", 5, 6},       // a quote inside a plain word is kept
      {"\"a\"\"b\" c", "a\"", 2, 4},       // a doubled quote stores one quote, then b ends it
      {"\nlp", "", 0, 1},                  // a line feed before the word ends the read
      {"\t\v\f\r lp", "lp", 2, 7},
  };
  for (const Case &c : cases) {
    Word w = ReadWord(c.line, 0, 20);
    EXPECT_EQ(c.word, w.text) << c.line;
    EXPECT_EQ(c.length, w.length) << c.line;
    EXPECT_EQ(c.next, w.next) << c.line;
  }
  const char *line = "\"a b\" c";
  Word first = ReadWord(line, 0, 20);
  EXPECT_EQ("c", ReadWord(line, first.next, 20).text);
}

TEST(TextParsing, FirstNumberOfAText) {
  struct Case {
    const char *text;
    const char *number;  // nullptr: none
  } cases[] = {
      {"printer 17 active", "17"},
      {"no jobs", nullptr},
      {"lp-7 123 45", "123"},
      {"12ab 9", "9"},
      {"  42", "42"},
      {"", nullptr},
      {"x1 y2", nullptr},
  };
  for (const Case &c : cases) {
    char text[64];
    strcpy(text, c.text);
    char *found = SearchFirstInt(text);
    if (c.number == nullptr) {
      EXPECT_EQ(nullptr, found) << c.text;
    } else {
      ASSERT_NE(nullptr, found) << c.text;
      EXPECT_STREQ(c.number, found);
      EXPECT_GE(found, text);
    }
  }
  char text[] = "printer 17 active";
  SearchFirstInt(text);
  EXPECT_STREQ("printer 17", text);  // the text now ends behind the number
}

class SelectedLinesTest : public SpoolerTest {
protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    list_ = CreateWindowA("listbox", nullptr, WS_CHILD | LBS_EXTENDEDSEL, 0, 0, 200, 200, hwnd,
                          nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, list_);
    for (const char *line : {"1 root file.txt", "header", "23 guest x", "7 unselected"})
      SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  }
  void TearDown() override {
    DestroyWindow(list_);
    SpoolerTest::TearDown();
  }
  void Select(int line) { SendMessageA(list_, LB_SETSEL, TRUE, line); }

  HWND list_ = nullptr;
};

TEST_F(SelectedLinesTest, NumbersOfTheSelectedLinesJoinedByBlanks) {
  char numbers[100] = "old";
  EXPECT_EQ(0, GetFirstIntegers(list_, numbers, sizeof numbers));
  EXPECT_STREQ("", numbers);

  Select(0);
  Select(1);
  Select(2);
  EXPECT_EQ(2, GetFirstIntegers(list_, numbers, sizeof numbers));
  EXPECT_STREQ("1 23", numbers);
  // Without room for the second number it is counted and left out.
  char small[3];
  EXPECT_EQ(2, GetFirstIntegers(list_, small, sizeof small));
  EXPECT_STREQ("1 ", small);
}

TEST(TextParsing, FirstWordInPlace) {
  struct Case {
    const char *text;
    const char *word;
  } cases[] = {{"  LASER.PRN extra", "LASER.PRN"}, {"   ", ""}, {"", ""}, {"lp", "lp"},
               {"\tx\ty", "x"}};
  for (const Case &c : cases) {
    char text[64];
    strcpy(text, c.text);
    EXPECT_EQ(text, strstrip(text));
    EXPECT_STREQ(c.word, text) << c.text;
  }
}

TEST(TextParsing, UpperCaseCopyLeavesOtherBytes) {
  char out[32];
  EXPECT_EQ(out, strucpy(out, "laser.prn"));
  EXPECT_STREQ("LASER.PRN", out);
  char inplace[] = "a\xe4z{}\x80~";
  strucpy(inplace, inplace);
  EXPECT_STREQ("A\xe4Z{}\x80~", inplace);
}

TEST(TextParsing, PathSplitIntoDirectoryAndFileName) {
  struct Case {
    const char *path;
    const char *dir;
    const char *file;
  } cases[] = {
      {"C:\\SPOOL\\Q1.PRN", "C:\\SPOOL\\", "Q1.PRN"},
      {"C:\\TOLVANE.QS", "C:\\", "TOLVANE.QS"},
      {"Q1.PRN", "", "Q1.PRN"},
      {"C:Q1.PRN", "C:", "Q1.PRN"},
      {"C:\\SPOOL\\", "C:\\SPOOL\\", ""},
      {"C:\\NET\\QUEUES OF LONG NAME.QS", "C:\\NET\\", "QUEUES OF LONG NAME.QS"},
      {"\\\\server\\share\\a.qs", "\\\\server\\share\\", "a.qs"},
  };
  for (const Case &c : cases) {
    char dir[80] = "x", file[80] = "x";
    GetFilePathTitle(c.path, dir, sizeof dir, file, sizeof file);
    EXPECT_STREQ(c.dir, dir) << c.path;
    EXPECT_STREQ(c.file, file) << c.path;
  }
  char dir[6];
  GetFilePathTitle("C:\\SPOOL\\Q1.PRN", dir, sizeof dir, nullptr, 0);
  EXPECT_STREQ("C:\\SP", dir);  // cut to its room, never beyond it
}

}  // namespace
