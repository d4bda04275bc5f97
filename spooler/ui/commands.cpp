// The main window's commands, cursor keys, scroll bar, mouse and system commands.
#include "resource.h"
#include "ui.h"

SHORT dblclicked = 0;

namespace {

bool Ask(UINT style, const char *question) {
  return SpoolerMessage(hwnd, style, "%s", question) == IDYES;
}

bool IsSendingSelected() { return selectedqueue >= 0 && selectedqueue == TransferQueue(); }

void AfterQueueChange(SHORT changed) {
  if (!changed) return;
  CheckDefaultPrinter();
  RedisplayWindow(hwnd);
}

void ToggleSelectedQueue() {
  if (selectedqueue < 0) return;
  if (IsSendingSelected() && queues[selectedqueue].enabled) {
    SpoolerMessage(hwnd, MB_OK | MB_ICONINFORMATION,
                   "Queue %s is active spooling a file. It will be disabled when the spool job "
                   "has terminated.",
                   queues[selectedqueue].spoolfile);
  }
  EnableDisableQueue(selectedqueue, -1);
}

void DeleteSelectedQueue() {
  if (IsSendingSelected()) {
    SpoolerMessage(hwnd, MB_OK, "This queue is active. It can't be deleted right now.");
    return;
  }
  AfterQueueChange(DeleteQueueDialog(selectedqueue));
}

void EditSelectedQueue() {
  if (IsSendingSelected()) {
    SpoolerMessage(hwnd, MB_OK, "This queue is active. It can't be edited right now.");
    return;
  }
  if (selectedqueue < 0) return;
  if (EditQueueDialog(&queues[selectedqueue], selectedqueue) == 1) {
    CheckDefaultPrinter();
    DisplayQueueData(selectedqueue, selectedqueue);
  }
}

SHORT ReloadQueues() {
  SHORT result = LoadQueueSetup();
  CheckDefaultPrinter();
  return result;
}

// A load that is refused leaves the setup file (and the startup default) the
// one the table came from, so that saving never writes the old table over the
// chosen file.
void LoadChosenQueues() {
  char loaded[sizeof ws_inifile];
  char startup[sizeof ws_inifile];
  lstrcpyA(loaded, ws_inifile);
  GetProfileStringA(kTolvaneSection, "INI-File", "", startup, sizeof startup);
  if (!INIFileLoadDialog(0) || ReloadQueues() != kQueueSetupRefused) return;
  lstrcpyA(ws_inifile, loaded);
  WriteProfileStringA(kTolvaneSection, "INI-File", startup[0] != '\0' ? startup : nullptr);
}

void StartControlPanel() {
  if (WinExec("CONTROL", SW_SHOWNORMAL) <= 32) {
    SpoolerMessage(hwnd, MB_OK, "Could not launch Control Panel");
  }
}

}  // namespace

LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDM_RELOADQUEUES:
      ReloadQueues();
      return 0;
    case IDM_TIMING:
      DialogBoxA(mainhinstance, "DLGTIMER", window, DLGSETTIMERPROC);
      return 0;
    case IDM_ABOUT:
      DialogBoxA(mainhinstance, "DLGABOUT", window, DLGABOUTPROC);
      return 0;
    case IDM_EXIT:
      PostMessageA(window, WM_CLOSE, 0, 0);
      return 0;
    case IDM_SCANQUEUES:
      SendMessageA(window, WM_SCANSPOOL, 0, 0);
      return 0;
    case IDM_LOADQUEUES:
      LoadChosenQueues();
      return 0;
    case IDM_SPOOLDIR:
      return SpoolDirDialog();
    case IDM_SAVEQUEUES:
      return SaveQueueSetup(ws_inifile);
    case IDM_SAVEQUEUESAS:
      return INIFileSaveDialog(0);
    case IDM_ENABLEQUEUE:
      ToggleSelectedQueue();
      return 0;
    case IDM_DELETEQUEUE:
      DeleteSelectedQueue();
      return 0;
    case IDM_NEWQUEUE:
      AfterQueueChange(InsertQueueDialog());
      return 0;
    case IDM_EDITQUEUE:
      EditSelectedQueue();
      return 0;
    case IDM_REMOTESTATUS:
      return ShowQueueStatus(selectedqueue);
    case IDM_DELETENEXTFILE:
      if (Ask(MB_YESNO | MB_ICONQUESTION, "Do you really want to delete the spool file?")) {
        return DelSpoolfile(selectedqueue, selectedqueue, 0);
      }
      return 0;
    case IDM_DELETEALLFILES:
      if (Ask(MB_YESNO | MB_ICONQUESTION, "Do you really want to delete all spool files?")) {
        return DelSpoolfile(0, queuenum - 1, 1);
      }
      return 0;
    case IDM_DELETEQUEUEFILES:
      if (Ask(MB_YESNO | MB_ICONQUESTION,
              "Do you really want to delete all spool files of this queue?")) {
        return DelSpoolfile(selectedqueue, selectedqueue, 1);
      }
      return 0;
    case IDM_CONTROLPANEL:
      StartControlPanel();
      return 0;
    case IDM_KILLLPRTASK:
      if (Ask(MB_YESNO | MB_DEFBUTTON2 | MB_ICONINFORMATION,
              "Do you really want to cancel the spool job?")) {
        KillLPRTask(0);
      }
      return 0;
    case IDM_RESETQUEUE:
      ResetQueue(selectedqueue, selectedqueue);
      return 0;
    case IDM_RESETALLQUEUES:
      ResetQueue(0, queuenum - 1);
      return 0;
  }
  return DefWindowProcA(window, WM_COMMAND, wParam, lParam);
}

LRESULT OnKeyDown(HWND window, WPARAM wParam, LPARAM lParam) {
  WPARAM code;
  switch (wParam) {
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_END: code = SB_BOTTOM; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_LEFT:
    case VK_UP: code = SB_LINEUP; break;
    case VK_RIGHT:
    case VK_DOWN: code = SB_LINEDOWN; break;
    default: return DefWindowProcA(window, WM_KEYDOWN, wParam, lParam);
  }
  SendMessageA(window, WM_VSCROLL, code, 0);
  return 0;
}

void OnVScroll(HWND window, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case SB_LINEUP: SelectQueue(selectedqueue - 1); break;
    case SB_LINEDOWN: SelectQueue(selectedqueue + 1); break;
    case SB_PAGEUP: SelectQueue(selectedqueue - 15); break;
    case SB_PAGEDOWN: SelectQueue(selectedqueue + 15); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: SelectQueue(static_cast<SHORT>(HIWORD(wParam))); break;
    case SB_TOP: SelectQueue(0); break;
    case SB_BOTTOM: SelectQueue(queuenum - 1); break;
  }
  SetFocus(window);
}

void OnMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  SHORT q = GetQueueFromCursor(LOWORD(lParam), HIWORD(lParam));
  switch (message) {
    case WM_MOUSEMOVE:
      if (!(wParam & MK_LBUTTON)) return;
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (q >= 0) SelectQueue(q);
      return;
    case WM_LBUTTONDBLCLK:
      dblclicked = 1;
      return;
    case WM_LBUTTONUP:
      if (!dblclicked) return;
      dblclicked = 0;
      if (q >= 0) SendMessageA(window, WM_COMMAND, IDM_ENABLEQUEUE, 0);
      return;
  }
}

LRESULT OnSysCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  WPARAM command = wParam & 0xFFF0;
  if (command == SC_SIZE || command == SC_MAXIMIZE) return 0;
  return DefWindowProcA(window, WM_SYSCOMMAND, wParam, lParam);
}
