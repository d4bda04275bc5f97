// The choosers of the queue setup file (load, save) and of the spool directory.
// The directory chooser is the common open dialog with a template and hook of
// its own: its file name field, out of sight, always holds a dummy name, so OK
// returns the shown directory followed by that name.
#include "ui.h"

#include <commdlg.h>

#include <cstring>
#include <initializer_list>

#include "resource.h"

namespace {

constexpr const char kDummyFile[] = "FOO.BAR";
constexpr const char kDefaultSetupFile[] = "TOLVANE.QS";
constexpr const char kDefaultExtension[] = "INI";
constexpr const char kDefaultQuestion[] =
    "Shall this be the default queue setup file for program startup?";
constexpr size_t kNameRoom = 256;

// Controls of the common dialog that the directory chooser uses or hides.
constexpr int kFileTypeLabel = 1089;
constexpr int kFileList = 1120;
constexpr int kFileTypes = 1136;
constexpr int kFileName = 1152;
constexpr int kHelpButton = 1038;
constexpr int kReadOnly = 1040;
constexpr size_t kSubdirRoom = 81;

// The setup-file choosers need no hook of their own; having one gives them the
// classic dialog, which appends the default extension to a name typed without.
UINT_PTR CALLBACK ClassicDialogHook(HWND, UINT, WPARAM, LPARAM) { return 0; }

// What both setup-file choosers start with: the filter pairs, the file name and
// the directory of the current setup file.
struct SetupFileChoice {
  char filter[40];
  char file[kNameRoom];
  char title[kNameRoom];
  char directory[kNameRoom];

  SetupFileChoice() {
    static const char kFilter[] = "TOLVANE Queue Def.!*.QS!All files!*.*!";
    static_assert(sizeof kFilter <= sizeof filter, "filter room");
    memcpy(filter, kFilter, sizeof kFilter);
    for (char &c : filter)
      if (c == '!') c = '\0';
    title[0] = '\0';
    if (ws_inifile[0] == '\0') {
      strcpy(file, kDefaultSetupFile);
      strcut(directory, sizeof directory, modulepath, strlen(modulepath));
    } else {
      GetFilePathTitle(ws_inifile, directory, sizeof directory, file, sizeof file);
    }
    StripTrailingSlash(directory);
  }

  // A name typed without extension gets the default one, as the classic dialog
  // gives it on Windows (Wine's leaves it off).
  void AddDefaultExtension() {
    char name[kNameRoom];
    GetFilePathTitle(file, nullptr, 0, name, sizeof name);
    if (strchr(name, '.') == nullptr && strlen(file) + sizeof kDefaultExtension < sizeof file)
      strcat(strcat(file, "."), kDefaultExtension);
  }

  OPENFILENAMEA Dialog(const char *caption, DWORD flags) {
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrInitialDir = directory[0] != '\0' ? directory : nullptr;
    ofn.lpstrTitle = caption;
    ofn.lpstrDefExt = kDefaultExtension;
    ofn.Flags = flags | OFN_ENABLEHOOK;
    ofn.lpfnHook = ClassicDialogHook;
    return ofn;
  }
};

// A chosen path has to fit the setting it goes into; a cut one would name
// another file or directory.
bool FitsSetting(const char *path) {
  if (strlen(path) < sizeof ws_inifile) return true;
  SpoolerMessage(hwnd, MB_OK | MB_ICONEXCLAMATION,
                 "The path %s is longer than 79 characters. Please choose a shorter one.", path);
  return false;
}

void WriteSetupFileSetting() { WriteProfileStringA(kTolvaneSection, "INI-File", ws_inifile); }

// Puts name into the common dialog's file name field and lets the dialog take
// it as if the user had typed it there; the dummy name goes back afterwards.
void LetDialogOpen(HWND dialog, const char *name) {
  SetDlgItemTextA(dialog, IDC_NEWSUBDIR, "");
  SetDlgItemTextA(dialog, kFileName, name);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  SetDlgItemTextA(dialog, kFileName, kDummyFile);
}

bool IsDriveName(const char *text) {
  char c = text[0];
  return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && text[1] == ':' && text[2] == '\0';
}

bool IsExistingDirectory(const char *name) {
  DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL GoToDirectory(HWND dialog, const char *name) {
  if (name[0] == '\0') return FALSE;  // the common dialog ends with the shown directory
  if (IsDriveName(name) || IsExistingDirectory(name)) {
    LetDialogOpen(dialog, name);
  } else {
    SpoolerMessage(dialog, MB_OK, "%s is not a valid directory.", name);
  }
  return TRUE;
}

BOOL CreateSubdirectory(HWND dialog, const char *name) {
  if (name[0] == '\0') {
    SpoolerMessage(dialog, MB_OK, "No directory name specified.");
  } else if (!CreateDirectoryA(name, nullptr)) {
    // Relative names are taken in the shown directory, the current one.
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(name, sizeof full, full, nullptr);
    SpoolerMessage(dialog, MB_OK, "Could not create the directory %s.",
                   n > 0 && n < sizeof full ? full : name);
  } else {
    // Reading the shown directory again lists the new subdirectory.
    LetDialogOpen(dialog, ".\\");
    return TRUE;
  }
  SetFocus(GetDlgItem(dialog, IDC_NEWSUBDIR));
  return TRUE;
}

}  // namespace

LONG INIFileLoadDialog(LONG forcedefault) {
  SetupFileChoice choice;
  OPENFILENAMEA ofn = choice.Dialog("Load TOLVANE Queue Setup File", OFN_PATHMUSTEXIST);
  do {
    if (!GetOpenFileNameA(&ofn)) return 0;
    choice.AddDefaultExtension();
  } while (!FitsSetting(choice.file));
  strcpy(ws_inifile, choice.file);
  if (forcedefault || SpoolerMessage(hwnd, MB_YESNO, "%s", kDefaultQuestion) == IDYES)
    WriteSetupFileSetting();
  return 1;
}

SHORT INIFileSaveDialog(LONG forcedefault) {
  SetupFileChoice choice;
  OPENFILENAMEA ofn = choice.Dialog("Save TOLVANE Queue Setup File",
                                    OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT);
  do {
    if (!GetSaveFileNameA(&ofn)) return 0;
    choice.AddDefaultExtension();
  } while (!FitsSetting(choice.file) || !SaveQueueSetup(choice.file));
  bool store = forcedefault != 0;
  if (!store && lstrcmpiA(choice.file, ws_inifile) != 0)
    store = SpoolerMessage(hwnd, MB_YESNO, "%s", kDefaultQuestion) == IDYES;
  if (store) {
    strcpy(ws_inifile, choice.file);
    WriteSetupFileSetting();
    RedisplayWindow(hwnd);
  }
  return 1;
}

SHORT SpoolDirDialog() {
  char directory[MAX_PATH];
  strcpy(directory, ws_spooldir[0] != '\0' ? ws_spooldir : "C:\\");
  StripTrailingSlash(directory);
  char file[MAX_PATH];
  char title[13];
  char chosen[MAX_PATH];
  for (;;) {
    strcpy(file, kDummyFile);
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd;
    ofn.hInstance = mainhinstance;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrInitialDir = directory;
    ofn.lpstrTitle = "Select Spool Directory";
    ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    ofn.lpfnHook = DIROPENHOOK;
    ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_DIROPEN);
    if (!GetOpenFileNameA(&ofn)) return 0;
    GetFilePathTitle(file, chosen, sizeof chosen, nullptr, 0);
    strucpy(chosen, chosen);
    if (FitsSetting(chosen)) break;
    GetFilePathTitle(file, directory, sizeof directory, nullptr, 0);
    StripTrailingSlash(directory);
  }
  if (lstrcmpiA(chosen, ws_spooldir) == 0 || !ChangeSpoolDirectory(chosen)) return 0;
  if (queuenum > 0)
    SpoolerMessage(hwnd, MB_OK,
                   "The ports belonging to the currently defined printer queues have been "
                   "renamed according to the new spool directory, but you have to connect all "
                   "defined printer drivers to these new ports manually.");
  RedisplayWindow(hwnd);
  return 1;
}

UINT_PTR CALLBACK DIROPENHOOK(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  if (message == WM_INITDIALOG) {
    SetDlgItemTextA(hDlg, IDC_NEWSUBDIR, "");
    for (int id : {kFileTypeLabel, kFileList, kFileTypes, kHelpButton, kReadOnly})
      ShowWindow(GetDlgItem(hDlg, id), SW_HIDE);
    SetDlgItemTextA(hDlg, kFileName, kDummyFile);
    SendDlgItemMessageA(hDlg, IDC_NEWSUBDIR, EM_LIMITTEXT, kSubdirRoom - 1, 0);
    SetFocus(GetDlgItem(hDlg, IDC_NEWSUBDIR));
    // The focus stays where it was put rather than on the first control.
    return FALSE;
  }
  if (message != WM_COMMAND) return FALSE;
  int command = LOWORD(wParam);
  if (command != IDOK && command != IDC_CREATEDIR) return FALSE;
  char name[kSubdirRoom];
  GetDlgItemTextA(hDlg, IDC_NEWSUBDIR, name, sizeof name);
  return command == IDOK ? GoToDirectory(hDlg, name) : CreateSubdirectory(hDlg, name);
}

char *StripTrailingSlash(char *szDirName) {
  size_t n = strlen(szDirName);
  if (n >= 1 && szDirName[n - 1] == '\\' && (n > 4 || szDirName[1] != ':')) szDirName[n - 1] = '\0';
  return szDirName;
}
