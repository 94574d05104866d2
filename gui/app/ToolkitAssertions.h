#pragma once

// The toolkit's own assertions (a font of no size, an ini line it cannot
// hold) go to the program log as errors: its box would offer "Stop", which
// ends the program over a fault the program survives.
void RouteToolkitAssertionsToLog();
