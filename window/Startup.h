#pragma once
// What the program sets up once its application object exists and before its first window. The
// program entry and the window tests share it, so the tests see the windows as delivered.

// The application title, the window style, the Japanese font substitutes, Qt's own Japanese
// texts and the '.' decimal point of number texts.
void InitializeApplication();

class QWidget;

// For the start-up benchmark (bench/startup): with KR7_STARTUP_PROBE set in the environment,
// the first time `shown` has been painted the program prints "shown rss-kb=N" (its resident
// memory then) on standard output and ends at once, writing nothing. Without the variable this
// does nothing.
void EndAtFirstShowingWhenProbed(QWidget *shown);
