// The window tests need one application object for the whole program, made before any widget.
#include <gtest/gtest.h>

#include "gui/Application.h"

int main(int argc, char** argv) {
  // Never on the desktop of whoever runs the tests, and the same with or without one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Texts are English unless a test asks for another language, whatever the caller's locale.
  qputenv("LC_ALL", "C.UTF-8");
  ::testing::InitGoogleTest(&argc, argv);
  tagwright::TApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
