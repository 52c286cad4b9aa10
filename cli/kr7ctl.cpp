// kr7ctl: the KR7usb timing controller from scripts. Reads its arguments, plans the command
// (refusing bad values before any device is opened), then runs it over the controller session.
#include "cli/CtlArguments.h"
#include "cli/CtlJournal.h"
#include "cli/CtlOutput.h"
#include "cli/CtlRun.h"
#include "cli/CtlSignals.h"
#include "journal/JournalFiles.h"
#include "link/TtyDriver.h"
#include "settings/SettingsFolder.h"
#include "sim/Simulator.h"

#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#ifndef KR7_VERSION
#define KR7_VERSION "unknown"
#endif

namespace {

// The exit status once standard output has its last bytes, and what ended the run told.
int Finish(int status, int writeError) {
    if (status == ExitDone) {
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            writeError = errno != 0 ? errno : EIO;
            status = ExitOutputFailed;
        }
    }
    if (const int signal = CtlSignals::Caught()) {
        status = ExitBySignal(signal);
        // A reader that went away (kr7ctl ... | head) needs no word.
        if (signal != SIGPIPE) Complain("ended by " + CtlSignals::Name(signal));
    } else if (status == ExitOutputFailed) {
        Complain(std::string("cannot write standard output: ") + std::strerror(writeError));
    }
    return status;
}

} // namespace

int main(int argc, char **argv) {
    CtlSignals::Catch();
    const CtlArguments arguments = ReadCtlArguments(argc, argv);
    if (!arguments.Error.empty()) {
        std::fprintf(stderr, "kr7ctl: %s\n%s", arguments.Error.c_str(), CtlShortUsage);
        return Finish(ExitBadArguments, 0);
    }
    const CtlOptions &options = arguments.Options;
    if (options.Help) {
        std::fputs(CtlUsage(), stdout);
        std::printf("\nSettings folder now: %s\n",
                    ChooseSettingsFolder(RunningProgramFolder(), options.SettingsDir).c_str());
        return Finish(ExitDone, 0);
    }
    if (options.Version) {
        std::printf("kr7ctl %s\n", KR7_VERSION);
        return Finish(ExitDone, 0);
    }
    const CtlPlan plan = PlanCtlCommand(arguments.Command, options, false);
    if (!plan.Error.empty()) {
        std::fprintf(stderr, "kr7ctl: %s\n%s", plan.Error.c_str(), CtlShortUsage);
        return Finish(ExitBadArguments, 0);
    }
    if (!plan.Note.empty()) Complain(plan.Note);
    if (plan.Command == CtlCommand::Journal) {
        const CtlPrinter printer(options.Json);
        const int status = RunJournalQuery(plan, options, printer, UserJournalFolder());
        return Finish(status, printer.Error());
    }

    // The simulator outlives the session that talks to it.
    std::unique_ptr<ControllerSim> sim;
    if (options.Simulate && !options.DryRun) {
        sim = std::make_unique<ControllerSim>();
        if (!sim->Start()) {
            Complain("the controller simulator could not start a pseudo-terminal");
            return Finish(ExitNoController, 0);
        }
        SetPreferredDevice(sim->SlavePath());
    } else if (options.Device) {
        SetPreferredDevice(*options.Device);
    }

    const CtlPrinter printer(options.Json);
    int status = ExitDone;
    {
        QCoreApplication app(argc, argv);
        // A running panel that holds the controller serves kr7ctl's commands; status and the
        // commands that go through a panel only need one.
        std::unique_ptr<CtlPanel> panel;
        if (!options.DryRun && !options.Simulate && !options.NoPanel) {
            int found = ExitDone;
            panel = CtlPanel::Find(
                options, plan.Command == CtlCommand::Status || !plan.PanelOnly.empty(), found);
            if (found != ExitDone) {
                if (!plan.PanelOnly.empty()) Complain(plan.PanelOnly);
                return Finish(found, 0);
            }
        }
        // The built-in simulator is no controller: what it is sent is kept in no journal.
        CtlRunner runner(options, printer, std::move(panel),
                         options.Simulate ? std::filesystem::path() : UserJournalFolder());
        status = plan.Command == CtlCommand::Batch ? runner.Batch() : runner.Run(plan);
        // The runner's end closes the device before anything else is said.
    }
    SetPreferredDevice("");
    return Finish(status, printer.Error());
}
