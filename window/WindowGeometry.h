#pragma once
// A window's outer geometry, its frame included where the platform has one, as the settings
// files store the windows' places and sizes. Qt sizes the client area; the frame is added
// around it.
#include "panel/PanelTypes.h"

#include <QMargins>
#include <QRect>

class QWidget;

QMargins FrameMarginsOf(const QWidget *window);
QRect OuterGeometryOf(const QWidget *window);
void SetOuterGeometryOf(QWidget *window, const QRect &outer);
// A stored place that the operator can reach: one whose title bar lies on some screen stays as
// it is; one off every screen (a file from another computer, a screen taken away) is moved onto
// the nearest screen, within it as far as its size allows. Without screens it stays.
QRect OnSomeScreen(const QRect &outer);
// A place as the model keeps it, and back.
QRect RectOf(const PanelPlace &place);
PanelPlace PlaceOf(const QRect &rect);
