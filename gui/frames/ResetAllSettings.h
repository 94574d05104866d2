#pragma once

// "Clear all settings": the machine and the executor stop, both settings
// files go together with everything the running program still held of them
// (the recent images, the stored dialog answers and positions), nothing is
// written back for the rest of the run, and the next start runs the
// first-time wizard. The caller ends the program afterwards.
void ResetAllSettings();
