/*
 * Starts a PanelModel against the simulator and reads back what it sent. A test starts the model,
 * acts on it and calls WireSince, which waits for the echoes, then returns and clears the received
 * text. ModelWire bundles simulator, settings folder and model, and takes the start-up traffic off
 * the wire in its constructor.
 */
#include "tests/support/ModelSupport.h"

#include "platform/Paths.h"
#include "settings/SettingsValues.h"

#include <QFile>

void StartModel(PanelModel &model, const QString &chosen) {
    model.LoadStartSettings(PanelModel::SettingsPathOfChosen(chosen));
    model.StartConnected();
}

bool StartConnectedModel(PanelModel &model, const QString &chosen) {
    StartModel(model, chosen);
    const bool identified =
        WaitUntil([&model] { return model.Connection() == ConnectionState::Connected; });
    if (!identified) qWarning("the controller did not identify itself");
    return identified;
}

std::string WireSince(SimFixture &fixture, const PanelModel &model) {
    // If echoes are still missing after WaitUntil's 5 s, the text is returned with a mark that
    // makes a comparison fail, and the received bytes are not cleared.
    if (!WaitUntil([&model] { return model.LinesAwaitingEcho().empty(); }))
        return "(echoes missing) " + fixture.Sim.Received();
    std::string received = fixture.Sim.Received();
    fixture.Sim.ClearReceived();
    return received;
}

QString WriteWireTestFile(const TempSettingsFolder &folder) {
    const QString name = "WireTest.CFG";
    QFile file(folder.File(name));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the wire test settings");
    // Pulse widths are in tenths of a microsecond: PulsWidth1=500 is 50 us.
    file.write("CameraFreq=59.94\r\nCameraFUnit=0\r\n"
               "CameraDelay=0.1\r\nCameraDlyUnit=0\r\nLaser1Delay=1\r\nLaser1Unit=0\r\n"
               "Laser2Delay=1.5\r\nLaser2Unit=0\r\nAux1Delay=2\r\nAux1Unit=0\r\n"
               "Aux2Delay=2.5\r\nAux2Unit=0\r\n"
               "PulsWidth1=500\r\nPulsWidth2=100\r\nPulsWidth3=200\r\nPulsWidth4=300\r\n"
               "PulsWidth5=400\r\nSeparater=/\r\nCommadSepaStr=0D\r\n");
    return name;
}

// Members are built in declared order, so the tty is named and the settings folder set before the
// model starts.
ModelWire::ModelWire()
    : Sim(std::make_unique<SimFixture>()), Settings(std::make_unique<TempSettingsFolder>()),
      Panel(std::make_unique<PanelModel>()) {
    StartConnectedModel(*Panel, WriteWireTestFile(*Settings));
    Wire(); // the identification
}

// The model (and its link) goes before the simulator and the folder.
ModelWire::~ModelWire() {
    Panel.reset();
}

ActionResult PressEnterIn(PanelModel &model, PanelEntry entry) {
    return model.EnterEntry(entry, Operator);
}
