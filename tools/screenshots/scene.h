// Scenes of the spooler's windows for screenshots: each sets up the real main
// window (and, if it wants, opens a dialog) under a name; tools/screenshots.sh
// runs them one by one and photographs the screen while a scene stands.
// Add scenes in a file of your own with SCENE and list it in CMakeLists.txt.
#pragma once

#include <functional>

#include "ui.h"

using SceneSetup = void (*)();

struct SceneRegistration {
  SceneRegistration(const char *name, const char *what, SceneSetup setup);
};

// SCENE(name, "what it shows") { ...setup... }  The setup may return (the scene
// then stands on the main window's message loop) or open a modal dialog and
// stay in it; either way the scene ends when the script has its picture.
#define SCENE(id, what)                                              \
  static void Scene_##id();                                          \
  static SceneRegistration scene_registration_##id(#id, what, Scene_##id); \
  static void Scene_##id()

// A fresh spool directory C:\ARDSHOTS\, the setup file named in it, a start line.
void SceneSettings();
// n queues with plausible names and counters, laid out on the main window.
void SceneQueues(int n);
// Shows the main window at the top left of the screen.
void ShowMainWindow();
// A Wine printer on the port of queue qnum, deleted when the scene ends;
// makedefault: it becomes the Windows default printer.
void ScenePrinter(const char *name, SHORT qnum, bool makedefault);
// Runs when the scene ends (before the program exits).
void AtSceneEnd(std::function<void()> cleanup);
