#pragma once
// The original toolkit's event semantics on Qt.
#include <QObject>
#include <functional>

class QWidget;
class QKeyEvent;

// OnExit: runs `handler` when the focus leaves `control` for another control of the same
// window. It does not run when the window loses activation or a popup or dialog takes the focus.
void OnExit(QWidget *control, std::function<void()> handler);

// Key preview: `handler` sees every key press aimed at a control of `window` before the control
// does. It returns true to consume the key.
void OnKeyPreview(QWidget *window, std::function<bool(QKeyEvent *)> handler);
