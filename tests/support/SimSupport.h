#pragma once
// The controller simulator for window tests: started on its own pseudo-terminal, which the link
// then opens first.
#include "tests/support/SimFixture.h"

#include <QStringList>
#include <memory>

class TForm1;

// StartForm, then waits until the controller has identified itself (ConnectState 1).
std::unique_ptr<TForm1> StartConnectedForm(const QStringList &arguments = {});
