// kr7ctl: the KR7usb timing controller from scripts. Reads its arguments, plans the command
// (refusing bad values before any device is opened), then runs it over the controller session.
#include "cli/CtlArguments.h"
#include "cli/CtlOutput.h"
#include "cli/CtlRun.h"
#include "link/TtyDriver.h"
#include "settings/SettingsFolder.h"
#include "sim/Simulator.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <memory>

#ifndef KR7_VERSION
#define KR7_VERSION "unknown"
#endif

int main(int argc, char **argv) {
    const CtlArguments arguments = ReadCtlArguments(argc, argv);
    if (!arguments.Error.empty()) {
        std::fprintf(stderr, "kr7ctl: %s\n%s", arguments.Error.c_str(), CtlShortUsage);
        return ExitBadArguments;
    }
    const CtlOptions &options = arguments.Options;
    if (options.Help) {
        std::fputs(CtlUsage, stdout);
        std::printf("\nSettings folder now: %s\n",
                    ChooseSettingsFolder(RunningProgramFolder(), options.SettingsDir).c_str());
        return ExitDone;
    }
    if (options.Version) {
        std::printf("kr7ctl %s\n", KR7_VERSION);
        return ExitDone;
    }
    const CtlPlan plan = PlanCtlCommand(arguments.Command, options, false);
    if (!plan.Error.empty()) {
        std::fprintf(stderr, "kr7ctl: %s\n%s", plan.Error.c_str(), CtlShortUsage);
        return ExitBadArguments;
    }

    // The simulator outlives the session that talks to it.
    std::unique_ptr<ControllerSim> sim;
    if (options.Simulate && !options.DryRun) {
        sim = std::make_unique<ControllerSim>();
        if (!sim->Start()) {
            std::fputs("kr7ctl: the controller simulator could not start a pseudo-terminal\n",
                       stderr);
            return ExitNoController;
        }
        SetPreferredDevice(sim->SlavePath());
    } else if (options.Device) {
        SetPreferredDevice(*options.Device);
    }

    int status = ExitDone;
    {
        QCoreApplication app(argc, argv);
        const CtlPrinter printer(options.Json);
        CtlRunner runner(options, printer);
        status = plan.Command == CtlCommand::Batch ? runner.Batch(std::cin) : runner.Run(plan);
    }
    SetPreferredDevice("");
    return status;
}
