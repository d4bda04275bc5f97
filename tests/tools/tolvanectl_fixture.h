// What the tests of tolvanectl share: the spooler's settings pointing at the
// test's own spool directory and setup file, the tool run as a child process
// while this thread handles its messages (the tool's change broadcasts reach
// the spooler's window here), and the printers of a test removed at its end.
#pragma once

#include <string>

#include "engine_fixture.h"
#include "ini_fixture.h"
#include "printer_setup.h"
#include "tool_process.h"

class TolvanectlTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    tolvane_.Clear();
    tolvane_.Set("SpoolDir", ws_spooldir);
    tolvane_.Set("INI-File", SetupPath().c_str());
    quentaro_.Clear();
    quentaro_.Set("user", "alice");
    RemoveTestPrinters();  // left by a run that was killed
  }
  void TearDown() override {
    RemoveTestPrinters();
    EngineTest::TearDown();
  }

  static std::string SetupPath() { return SpoolPath("QUEUES.QS"); }
  // The queue setup file in text mode; "-" when there is none.
  static std::string ReadSetup() {
    if (!Exists(SetupPath())) return "-";
    std::string text = ReadFile(SetupPath());
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
  }
  // The setup file's text ("-": no file); line ends as text files have them.
  static void WriteSetup(const std::string &text) {
    DeleteFileA(SetupPath().c_str());
    if (text == "-") return;
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteFile(SetupPath(), crlf);
  }
  // {DIR} in a text stands for the test's spool directory.
  static std::string Expand(std::string text) {
    for (size_t at; (at = text.find("{DIR}")) != std::string::npos;)
      text.replace(at, 5, ws_spooldir);
    return text;
  }
  // "tolvanectl arguments", this thread's messages handled while it runs.
  static ToolRun Run(const std::string &arguments) {
    ToolProcess tool("tolvanectl", arguments);
    PumpUntil([&] { return !tool.Running(); }, 120000);
    return tool.Finish();
  }
  static bool HasPortOf(const char *spoolfile) { return HasPort(SpoolPath(spoolfile).c_str()); }
  // The port the printer prints into; "" when there is no such printer.
  static std::string PortOf(const char *printer) {
    char port[MAX_PATH];
    return PrinterPort(printer, port, sizeof port) ? port : "";
  }
  static void RemoveTestPrinters() {
    for (const char *name : kPrinters)
      if (!PortOf(name).empty()) RemovePrinter(name);
  }

  // The names of every printer the tests of the tool make.
  static constexpr const char *kPrinters[] = {"Ardtest Ctl Laser", "Ardtest Ctl Office",
                                              "Ardtest Ctl Taken"};

  ScopedIniSection tolvane_{"TOLVANE"};
  ScopedIniSection quentaro_{"Quentaro"};
  ScopedIniSection ports_{"ports"};
  ScopedProfileKey spooler_{"windows", "spooler"};
  ScopedProfileKey device_{"windows", "device"};
};
