// Numbers of TOLVANE's resources: menu commands and dialog controls. Included by
// the .rc files and the C++ code alike, so it holds only #defines.
#pragma once

// Menu commands of the main window
#define IDM_RELOADQUEUES     101
#define IDM_TIMING           102
#define IDM_ABOUT            103
#define IDM_EXIT             104
#define IDM_SCANQUEUES       105
#define IDM_LOADQUEUES       106
#define IDM_SPOOLDIR         107
#define IDM_SAVEQUEUES       108
#define IDM_SAVEQUEUESAS     109
#define IDM_ENABLEQUEUE      110
#define IDM_DELETEQUEUE      111
#define IDM_NEWQUEUE         112
#define IDM_EDITQUEUE        113
#define IDM_REMOTESTATUS     115
#define IDM_DELETENEXTFILE   116
#define IDM_DELETEALLFILES   117
#define IDM_DELETEQUEUEFILES 118
#define IDM_CONTROLPANEL     119
#define IDM_KILLLPRTASK      120
#define IDM_RESETQUEUE       121
#define IDM_RESETALLQUEUES   122

// The main window's scroll bar
#define IDC_SCROLLBAR        101

// Timer Setup dialog
#define IDC_MAXTRIES         201
#define IDC_TIMERTICK        202
#define IDC_LPRWAITTIME      203

// Queue definition dialog
#define IDC_SPOOLFILE        301
#define IDC_QNAME            302
#define IDC_HOST             303
#define IDC_TYPE             304
#define IDC_BANNERPAGE       305

// Remote status and job removal dialogs
#define IDC_LPQLIST          401
#define IDC_REMOVEJOBS       402
#define IDC_JOBSTOREMOVE     403
#define IDC_REFRESH          404

// About box: its text, which the program completes with the library versions
#define IDC_ABOUTTEXT        501

// Spool-directory chooser template and its own controls
#define IDD_DIROPEN          1536
#define IDC_NEWSUBDIRLABEL   1090
#define IDC_NEWSUBDIR        1167
#define IDC_CREATEDIR        1039
