// The error texts of VORN.DLL (LPRGETERRORMSG) and the box that shows one with
// the print server's own message (LPRERRORMESSAGEBOX), as a user sees it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "dialog_answerer.h"
#include "vorn.h"

namespace {

const char *const kTexts[] = {
    "No error.",
    "Invalid parent window handle.",
    "Host name could not be resolved (WinSock error #%u).",
    "A socket could not be obtained (WinSock error #%u).",
    "Could not bind socket to local port (WinSock error #%u).",
    "All possible local ports are in use.",
    "Could not connect to host (WinSock error #%u).",
    "Could not send command to printer daemon (WinSock error #%u).",
    "Could not allocate additional memory.",
    "Type of result window not specified (must be either \"edit\" or \"listbox\").",
    "Could not get reply from printer daemon (WinSock error #%u).",
    "Could not open file (DOS error #%u).",
    "Could not open specified printer queue (WinSock error #%u).",
    "Could not find out user name.",
    "Could not get local host name (WinSock error #%u).",
    "Could not send print job control file (WinSock/LPD error #%u).",
    "Could not send print file (WinSock/LPD error #%u).",
    "Could not read file (DOS error #%u).",
    "Invalid file type specified.",
    "Max. number of concurrent LPR/LPQ/LPRM requests (%u) reached.",
    "Task/window combination already having network connection.",
    "Request was already cancelled.",
    "Task has no request registered.",
    "Request was cancelled.",
    "Could not remove the specified print jobs.",
    "Requested service not supported by server.",
};

std::string Filled(int number, WORD param) {
  std::string text = kTexts[number];
  const size_t at = text.find("%u");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(param));
  return text;
}

TEST(ErrorMessage, EveryNumberHasItsText) {
  for (int number = 0; number <= LPRERR_MAX; ++number) {
    for (WORD param : {0, 256, 11001, 65535}) {
      SCOPED_TRACE(testing::Message() << number << " with " << param);
      char text[200];
      std::memset(text, 'x', sizeof text);
      EXPECT_EQ(text, LPRGETERRORMSG(MAKELONG(number, param), text, sizeof text));
      EXPECT_EQ(Filled(number, param), text);
    }
  }
}

TEST(ErrorMessage, ParameterShownWhereTheTextHasIt) {
  const struct {
    DWORD rc;
    const char *text;
  } cases[] = {
      {MAKELONG(2, 11001), "Host name could not be resolved (WinSock error #11001)."},
      {MAKELONG(19, 256), "Max. number of concurrent LPR/LPQ/LPRM requests (256) reached."},
      {MAKELONG(5, 10048), "All possible local ports are in use."},
      {MAKELONG(24, 10054), "Could not remove the specified print jobs."},
  };
  for (const auto &c : cases) {
    char text[200];
    EXPECT_STREQ(c.text, LPRGETERRORMSG(c.rc, text, sizeof text));
  }
}

TEST(ErrorMessage, NumbersWithoutTextGiveNull) {
  for (WORD number : {26, 27, 1000, 65535}) {
    SCOPED_TRACE(number);
    char text[50] = "keep";
    EXPECT_EQ(nullptr, LPRGETERRORMSG(MAKELONG(number, 5), text, sizeof text));
    EXPECT_STREQ("", text);
  }
}

TEST(ErrorMessage, CutToTheBuffer) {
  const struct {
    SHORT msglen;
    const char *text;
  } cases[] = {
      {10, "Invalid p"},
      {1, ""},
      {29, "Invalid parent window handle"},
      {30, "Invalid parent window handle."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.msglen);
    char text[40];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(text, LPRGETERRORMSG(LPRERR_BADWINDOW, text, c.msglen));
    EXPECT_STREQ(c.text, text);
    EXPECT_EQ('x', text[c.msglen]) << "wrote beyond msglen";
  }
}

TEST(ErrorMessage, NoRoomGivesNullAndWritesNothing) {
  for (SHORT msglen : {0, -1, -32768}) {
    SCOPED_TRACE(msglen);
    char text[8] = "keep";
    EXPECT_EQ(nullptr, LPRGETERRORMSG(LPRERR_BADWINDOW, text, msglen));
    EXPECT_STREQ("keep", text);
  }
  EXPECT_EQ(nullptr, LPRGETERRORMSG(LPRERR_BADWINDOW, nullptr, 10));
}

// ---- the box ----

struct BoxCase {
  const char *name;
  DWORD rc;
  bool record;         // pass a record (else null)
  const char *server;  // its server-text buffer; null: none
  SHORT size;          // the buffer's size as the record gives it
  SHORT structsize;    // 0: the whole record
  const char *title;
  const char *caption;
  std::string text;
};

TEST(ErrorMessageBox, ShowsTheErrorAndTheServersMessage) {
  const char *const kDefault = "LPR/LPQ/LPRM Error";
  const std::string kQueueError = "Error: Could not open specified printer queue (WinSock error #1).";
  const BoxCase cases[] = {
      {"no record", MAKELONG(2, 11001), false, nullptr, 0, 0, nullptr, kDefault,
       "Error: Host name could not be resolved (WinSock error #11001)."},
      {"refusal byte before the server's text", MAKELONG(12, 1), true, "\x01queue lp is disabled", 300, 0,
       nullptr, kDefault,
       "Could not open specified printer queue (WinSock error #1).\n\nOriginal message from server:\n"
       "queue lp is disabled"},
      {"removal reply shown whole", 0, true, "Job 12 removed\n", 300, 0, "Remove jobs", "Remove jobs",
       "No error.\n\nOriginal message from server:\nJob 12 removed\n"},
      {"byte 0x7F is not shown", MAKELONG(12, 127), true, "\x7Fno", 300, 0, nullptr, kDefault,
       "Could not open specified printer queue (WinSock error #127).\n\nOriginal message from server:\nno"},
      {"8-bit byte is not shown", MAKELONG(12, 200), true, "\xC8no", 300, 0, nullptr, kDefault,
       "Could not open specified printer queue (WinSock error #200).\n\nOriginal message from server:\nno"},
      {"refusal byte alone", MAKELONG(12, 1), true, "\x01", 300, 0, nullptr, kDefault,
       kQueueError},
      {"empty server text", MAKELONG(12, 1), true, "", 300, 0, nullptr, kDefault,
       kQueueError},
      {"no server-text buffer", MAKELONG(12, 1), true, nullptr, 0, 0, nullptr, kDefault,
       kQueueError},
      {"number without text", 26, false, nullptr, 0, 0, nullptr, kDefault, "Error: "},
      {"number without text, server text", 30, true, "text", 300, 0, nullptr, kDefault,
       "\n\nOriginal message from server:\ntext"},
      {"success", 0, false, nullptr, 0, 0, "Mine", "Mine", "Error: No error."},
      {"record too short for the buffer", MAKELONG(12, 1), true, "server", 300,
       offsetof(LPRINFO, lperrstring), nullptr, kDefault, kQueueError},
      {"text read no further than the buffer", MAKELONG(12, 1), true, "abcdef", 3, 0, nullptr, kDefault,
       "Could not open specified printer queue (WinSock error #1).\n\nOriginal message from server:\nabc"},
  };
  HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  for (const BoxCase &c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[300] = "";
    LPRINFO record{};
    record.structsize = c.structsize != 0 ? c.structsize : sizeof record;
    if (c.server != nullptr) {
      std::strcpy(buffer, c.server);
      record.lperrstring = buffer;
      record.lperrstringsize = c.size;
    }
    DialogAnswerer answerer;
    LPRERRORMESSAGEBOX(owner, c.record ? &record : nullptr, c.rc, c.title);
    ASSERT_EQ(1u, answerer.seen().size());
    const SeenDialog &box = answerer.seen()[0];
    EXPECT_EQ(owner, box.owner);
    EXPECT_EQ(c.caption, box.caption);
    EXPECT_EQ(c.text, box.text);
    ASSERT_EQ(1u, box.buttons.size());
    EXPECT_EQ(IDOK, box.buttons[0].id);
    EXPECT_EQ(IDI_INFORMATION, box.icon);
  }
  DestroyWindow(owner);
}

}  // namespace
