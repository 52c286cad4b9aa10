#pragma once
// What the panel put on the wire, as the controller simulator received it, for window tests.
#include <string>

class SimFixture;
class TForm1;

// Separator "/" and delimiter CR, whatever the settings gave.
void UsePlainFraming(TForm1 *form);

// Everything the simulator received since the last call (or since it was cleared), in order,
// once every command line the panel sent has been echoed: then the simulator has all of them,
// so a test sees exactly what its own actions sent and that nothing else came.
std::string WireSince(SimFixture &fixture, TForm1 *form);
