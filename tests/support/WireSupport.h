#pragma once
// What the panel put on the wire, as the controller simulator received it, for window tests.
#include <memory>
#include <string>

class SimFixture;
class TForm1;
class TempSettingsFolder;

// Separator "/" and delimiter CR, whatever the settings gave.
void UsePlainFraming(TForm1 *form);

// Everything the simulator received since the last call (or since it was cleared), in order,
// once every command line the panel sent has been echoed: then the simulator has all of them,
// so a test sees exactly what its own actions sent and that nothing else came.
std::string WireSince(SimFixture &fixture, TForm1 *form);

// The timing the wire tests start from: Hz at 59.94, every delay in msec (camera 0.1, laser 1 1,
// laser 2 1.5, AUX 1 2, AUX 2 2.5 ms) and a width of its own per channel (50, 10, 20, 30, 40 us),
// so that every E command shows whose values it used.
void SetWireTestTiming(TForm1 *form);

// One connected window for a wire test, with its own simulator and settings folder: plain
// framing, the starting timing above, and the identification already taken off the wire.
class WireSession {
  public:
    WireSession();
    ~WireSession();
    std::unique_ptr<TForm1> Start();
    // Destroys the window before its simulator and folder.
    void Stop(std::unique_ptr<TForm1> &form);
    std::string Wire(TForm1 *form) { return WireSince(*Link, form); }

  private:
    std::unique_ptr<SimFixture> Link;
    std::unique_ptr<TempSettingsFolder> Folder;
};
