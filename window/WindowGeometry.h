#pragma once
// A window's outer geometry, its frame included where the platform has one, as the settings
// files store the windows' places and sizes. Qt sizes the client area; the frame is added
// around it.
#include <QMargins>
#include <QRect>

class QWidget;

QMargins FrameMarginsOf(const QWidget *window);
QRect OuterGeometryOf(const QWidget *window);
void SetOuterGeometryOf(QWidget *window, const QRect &outer);
