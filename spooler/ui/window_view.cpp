// The main window as the engine's view: the queue lines, the menu's state and
// the message boxes follow what the engine reports.
#include "resource.h"
#include "ui.h"
#include "vorn.h"

namespace {

void ShowPendingTotal() {
  EnableMenuCommand(IDM_RELOADQUEUES, totalfilestospool == 0);
  EnableMenuCommand(IDM_LOADQUEUES, totalfilestospool == 0);
  EnableMenuCommand(IDM_SPOOLDIR, totalfilestospool == 0);
  EnableMenuCommand(IDM_DELETEALLFILES, totalfilestospool > 0);
}

void ShowTransferCommands() {
  EnableMenuCommand(IDM_SCANQUEUES, !TransferRunning() && queuenum > 0);
  EnableMenuCommand(IDM_KILLLPRTASK, TransferRunning());
}

class MainWindowView : public SpoolerView {
public:
  void QueuesChanged(SHORT fromq, SHORT toq) override {
    DisplayQueueData(fromq, toq);
    // The selected queue's commands follow its state: looked at only when it
    // is among the queues that changed (progress comes many times a job).
    if (selectedqueue >= 0 && selectedqueue >= fromq && selectedqueue <= toq) {
      SelectQueue(selectedqueue);
    }
  }
  void QueueTableChanged() override {
    AdjustWindow();
    EnableMenuCommand(IDM_KILLLPRTASK, TransferRunning());
    ShowPendingTotal();
  }
  void TransferChanged() override {
    ShowTransferCommands();
    RedisplayWindow(hwnd);
  }
  void PendingTotalChanged() override { ShowPendingTotal(); }
  int Tell(HWND owner, UINT style, const char *text) override {
    return MessageBoxA(owner, text, szLAppName, style);
  }
  void TellSendError(LPRINFO *info, DWORD result) override {
    LPRERRORMESSAGEBOX(hwnd, info, result, "Sending a print job");
  }
  bool ChooseSpoolDirectory() override { return SpoolDirDialog() != 0; }
  bool ChooseQueueSetupFile() override { return INIFileLoadDialog(1) != 0; }
};

}  // namespace

SpoolerView &WindowView() {
  static MainWindowView view;
  return view;
}
