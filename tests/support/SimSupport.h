#pragma once
// The controller simulator for window tests: started on its own pseudo-terminal, which the link
// then opens first.
#include "tests/support/SimFixture.h"
#include "tests/support/TestSupport.h"

#include <QStringList>

// StartForm, then waits until the controller has identified itself.
Form StartConnectedForm(const QStringList &arguments = {});
