// The launcher with its windows.
#include "app/entry_point.h"
#include "ui/entry/interactive_run.h"

int main(int argc, char** argv) { return vht::RunLauncher(argc, argv, vht::RunInteractive); }
