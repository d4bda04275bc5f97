// Scenes of the main window and of the setup-file and spool-directory choosers.
#include "scene.h"

SCENE(main16, "the main window with 16 queues: 15 lines and the scroll bar") {
  SceneSettings();
  SceneQueues(16);
  ScenePrinter("Office Laser", 5, true);
  ScenePrinter("Label Printer", 6, false);
  queues[2].enabled = 0;
  queues[3].filestospool = 2;
  queues[3].tries = 3;
  BeginTransfer(4, nullptr);
  OnProgress(MAKELPARAM(37, 0));
  SelectQueue(5);
  ShowMainWindow();
}

SCENE(main3, "the main window with 3 queues, the selected one without a printer") {
  SceneSettings();
  SceneQueues(3);
  ScenePrinter("Graphics Color", 0, true);
  queues[1].filestospool = 1;
  SelectQueue(1);
  ShowMainWindow();
}

SCENE(main0, "the main window without queues") {
  SceneSettings();
  SceneQueues(0);
  ShowMainWindow();
}

SCENE(chooser_load, "the load chooser of the queue setup file") {
  SceneSettings();
  SceneQueues(3);
  ShowMainWindow();
  INIFileLoadDialog(0);
}

SCENE(chooser_save, "the save chooser of the queue setup file") {
  SceneSettings();
  SceneQueues(3);
  ShowMainWindow();
  INIFileSaveDialog(0);
}

SCENE(chooser_spooldir, "the spool-directory chooser") {
  SceneSettings();
  SceneQueues(3);
  CreateDirectoryA("C:\\ARDSHOTS\\ARCHIVE", nullptr);
  ShowMainWindow();
  SpoolDirDialog();
}
