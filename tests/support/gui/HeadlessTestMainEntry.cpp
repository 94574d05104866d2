/*
 * Hands the program's arguments to the headless runner and returns its result.
 */
#include "support/gui/GuiTestMain.h"

int main(int argc, char** argv) { return KvTest::HeadlessTestMain(argc, argv); }
