// The user interface of TOLVANE: the main window's layout and queue display,
// its commands, and the dialogs. Program-wide state is plain globals; each lives
// in the file named above its declarations.
#pragma once

#include <windows.h>

#include "engine.h"

// ---- program.cpp: the program's entry, the main window's start and end ----
extern HWND hwndscroll;        // the main window's scroll bar, control id 101
extern HMENU mainhmenu;
extern HINSTANCE mainhinstance;

// The program: exit code 1 to 3 when it cannot start, else the quit message's.
int WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdParam, int nCmdShow);
SHORT Initialize();
// Registers the class "tolvane" and creates the (hidden) main window with its
// scroll bar; sets hwnd, hwndscroll, mainhmenu and mainhinstance, and makes the
// window the engine's view. false on failure.
bool CreateMainWindow(HINSTANCE instance);
// The WM_CREATE case: character metrics and position.
void OnCreate(HWND window);
// Enables or greys a command of the main menu.
void EnableMenuCommand(UINT command, bool enable);
// The close sequence of WM_CLOSE and WM_QUERYENDSESSION: 0 when the close is
// abandoned, else the default processing's result.
LRESULT OnClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void OnEndSession(BOOL ending);
void OnDestroy(HWND window);

// ---- window_view.cpp: the main window as the engine's view ----
SpoolerView &WindowView();

// ---- window_proc.cpp: the main window procedure, routing each message ----
// (WNDPROC is the platform's name of the procedure type, hence WndProc.)
LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- main_window.cpp: layout and queue display ----
extern SHORT cxChar;
extern SHORT cyChar;
extern SHORT selectedqueue;
extern SHORT topqueue;
extern SHORT queueboxheight;
extern SHORT scrollbarwidth;
extern SHORT winxsize;
extern SHORT winysize;

// The fixed-pitch font whose character cell is the layout's unit.
HFONT SpoolerFont();
void DisplayQueueData(SHORT fromq, SHORT toq);
void SelectQueue(SHORT qnum);
void AdjustWindow();
void SetWindowSize(HWND window, SHORT xsize, SHORT ysize);
SHORT GetQueueFromCursor(WORD x, WORD y);
void RedisplayWindow(HWND window);
void TextZOut(HDC hdc, int X, int Y, const char *lpstr);
void PaintMainWindow(HWND window);

// ---- choosers.cpp: setup-file and spool-directory choosers ----
LONG INIFileLoadDialog(LONG forcedefault);
SHORT INIFileSaveDialog(LONG forcedefault);
SHORT SpoolDirDialog();
UINT_PTR CALLBACK DIROPENHOOK(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
char *StripTrailingSlash(char *szDirName);

// ---- commands.cpp: menu commands, keys, scrolling, mouse ----
extern SHORT dblclicked;

// The cases of the main window procedure that this file handles.
LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT OnKeyDown(HWND window, WPARAM wParam, LPARAM lParam);
void OnVScroll(HWND window, WPARAM wParam);
// WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONDBLCLK, WM_LBUTTONUP.
void OnMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnSysCommand(HWND window, WPARAM wParam, LPARAM lParam);

// ---- queue_dialog.cpp: queue definition dialog ----
extern qlist editqueuebuffer;   // the record the dialog shows and edits
extern SHORT editqueue;         // the queue edited, -1 for a new one

SHORT EditQueueDialog(qlist *qdata, SHORT qnum);
SHORT InsertQueueDialog();
SHORT DeleteQueueDialog(SHORT qnum);
INT_PTR CALLBACK DLGEDITQUEUEPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// ---- timing_about.cpp: Timer Setup and About dialogs ----
INT_PTR CALLBACK DLGSETTIMERPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DLGABOUTPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// ---- selected_numbers.cpp: job numbers picked in a list box ----
// The first numbers of the selected lines of a multiple-selection list box,
// joined by single blanks into string (room slen); the count of lines with one.
SHORT GetFirstIntegers(HWND hwndlb, char *string, SHORT slen);

// ---- remote_status.cpp: remote status and job removal dialogs ----
constexpr UINT WM_LPQQUERY = WM_USER + 100;   // the status dialog: run the query now
extern char jobstoremove[100];  // job list of the removal, kept between openings
extern char lprerror[300];      // the server's reply to the removal

SHORT ShowQueueStatus(SHORT qnum);
INT_PTR CALLBACK DLGLPQRESULT(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DLGLPRM(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
