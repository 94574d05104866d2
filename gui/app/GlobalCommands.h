#pragma once

// The named commands keys can run from anywhere, and their default keys.

#include "gui/app/KeyCommandMap.h"

// The frame limiter's mode: 0 normal, 1 turbo, 2 slow motion.
extern int FrameLimitMode;
extern bool RecordingActive;

// The command table, ending with a row whose id is null.
extern const GlobalCommandEntry CommandDeclarations[];

// Enters every row of the command table into GlobalCommands().
void FillCommandTable();
// The application's accelerators (F1 save, F3 load, F2 / Shift+F2 slot, F4
// limiter, Shift+F4 frame skipping); the map is made on first use.
AcceleratorDictionary& SetDefaultGlobalKeys();
// The GS window's larger default map.
void SetDefaultGsPanelKeys(AcceleratorDictionary& map);

// The GS window's zoom, vertical stretch (percent) and offsets; they resize
// the GS panel when it exists.
void SetGsWindowZoom(double zoom);
void SetGsWindowStretchY(double stretch);
void SetGsWindowOffset(double x, double y);
