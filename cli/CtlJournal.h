#pragma once
// kr7ctl journal: the journal's entries from a time to a time, or the timing the controller held
// at a moment, as text or JSON. It reads the journal's files and nothing else: no device is
// opened and no panel asked. Standard library and the journal (journal/).
#include "cli/CtlArguments.h"
#include "cli/CtlOutput.h"

#include <filesystem>

// Runs the query of `plan` on the journal in `folder`; an exit status (CtlExit).
int RunJournalQuery(const CtlPlan &plan, const CtlOptions &options, const CtlPrinter &printer,
                    const std::filesystem::path &folder);
