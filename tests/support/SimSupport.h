#pragma once
// The controller simulator for window tests: started on its own pseudo-terminal, which the link
// then opens first.
#include "tests/support/SimFixture.h"

#include <QStringList>
#include <memory>

class MainWindow;

// StartForm, then waits until the controller has identified itself.
std::unique_ptr<MainWindow> StartConnectedForm(const QStringList &arguments = {});
