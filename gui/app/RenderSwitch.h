#pragma once

// Flips the GS plug-in between its own renderer and the software one: the
// machine pauses, the plug-in's state is kept, the plug-in reopens with the
// new switch and gets its state back.
void ToggleRenderSwitch();
