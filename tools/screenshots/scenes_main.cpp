// tolvane_scenes.exe NAME READYFILE: sets up the scene NAME, creates READYFILE
// once it stands, and ends when READYFILE has been removed.
// tolvane_scenes.exe --list: the names of all scenes, one a line.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scene.h"
#include "wine_printer.h"

namespace {

struct Scene {
  const char *name;
  const char *what;
  SceneSetup setup;
};

std::vector<Scene> &Scenes() {
  static std::vector<Scene> scenes;
  return scenes;
}

std::vector<std::function<void()>> &Cleanups() {
  static std::vector<std::function<void()>> cleanups;
  return cleanups;
}

std::string readyfile;
bool announced = false;

void EndScene() {
  for (auto it = Cleanups().rbegin(); it != Cleanups().rend(); ++it) (*it)();
  RemovePorts();
  ExitProcess(0);
}

// Runs in whatever message loop is current, a modal dialog's included.
void CALLBACK Watch(HWND, UINT, UINT_PTR, DWORD) {
  if (!announced) {
    FILE *f = fopen(readyfile.c_str(), "w");
    if (f != nullptr) fclose(f);
    announced = true;
  } else if (GetFileAttributesA(readyfile.c_str()) == INVALID_FILE_ATTRIBUTES) {
    EndScene();
  }
}

}  // namespace

SceneRegistration::SceneRegistration(const char *name, const char *what, SceneSetup setup) {
  Scenes().push_back({name, what, setup});
}

void SceneSettings() {
  CreateDirectoryA("C:\\ARDSHOTS", nullptr);
  strcpy(ws_spooldir, "C:\\ARDSHOTS\\");
  strcpy(ws_inifile, "C:\\ARDSHOTS\\TOLVANE.QS");
  strcpy(cstarttime, "Spooler started on Sat, Dec 12 2026 at 18.00  -  Windows running in Enhanced Mode");
}

void SceneQueues(int n) {
  static const char *const names[][3] = {
      {"lp", "printhost", "LASER.PRN"},     {"raw", "printhost", "RAW.PRN"},
      {"color", "graphics", "COLOR.PRN"},   {"draft", "office2", "DRAFT.PRN"},
      {"plotter", "cadsrv", "PLOT.PRN"},    {"lp2", "office2", "LP2.PRN"},
      {"labels", "shipping", "LABEL.PRN"},  {"ps", "printhost", "PS.PRN"},
      {"wide", "cadsrv", "WIDE.PRN"},       {"mail", "frontdesk", "MAIL.PRN"},
      {"legal", "office3", "LEGAL.PRN"},    {"photo", "graphics", "PHOTO.PRN"},
      {"check", "accounts", "CHECK.PRN"},   {"memo", "office3", "MEMO.PRN"},
      {"badge", "frontdesk", "BADGE.PRN"},  {"archive", "vault", "ZARCH.PRN"},
  };
  for (int i = 0; i < n && i < 16; ++i) {
    qlist q{};
    strcpy(q.qname, names[i][0]);
    strcpy(q.host, names[i][1]);
    strcpy(q.spoolfile, names[i][2]);
    q.type = 'f';
    q.bannerpage = 1;
    CreateQueue(q);
  }
  for (SHORT i = 0; i < queuenum; ++i) {
    queues[i].spoolsuccess = static_cast<SHORT>((i * 37) % 200);
    queues[i].spoolfail = static_cast<SHORT>(i % 3 == 2);
  }
  AdjustWindow();
}

void ShowMainWindow() {
  SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  UpdateWindow(hwnd);
}

void ScenePrinter(const char *name, SHORT qnum, bool makedefault) {
  char port[kPortRoom];
  if (qnum >= queuenum || !FormPortName(queues[qnum].spoolfile, port)) return;
  auto printer = std::make_shared<ScopedWinePrinter>(name, port);
  if (makedefault) printer->MakeDefault();
  AtSceneEnd([printer]() mutable { printer.reset(); });
  GetAllQueueConnections();
}

void AtSceneEnd(std::function<void()> cleanup) { Cleanups().push_back(std::move(cleanup)); }

int main(int argc, char **argv) {
  if (argc == 2 && strcmp(argv[1], "--list") == 0) {
    for (const Scene &s : Scenes()) printf("%s\t%s\n", s.name, s.what);
    return 0;
  }
  const Scene *scene = nullptr;
  for (const Scene &s : Scenes())
    if (argc == 3 && strcmp(argv[1], s.name) == 0) scene = &s;
  if (scene == nullptr) {
    fprintf(stderr, "usage: tolvane_scenes NAME READYFILE | --list\n");
    return 64;
  }
  readyfile = argv[2];
  if (!CreateMainWindow(GetModuleHandleA(nullptr))) return 71;
  SetTimer(nullptr, 0, 500, Watch);
  scene->setup();
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  EndScene();
}
