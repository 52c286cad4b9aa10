#pragma once
// What the program sets up once its application object exists and before its first window. The
// program entry and the window tests share it, so the tests see the windows as delivered.
#include "platform/UiLanguage.h"

// The language of the window and of Qt's own texts (platform/UiLanguage.h: Japanese, or English
// where the user prefers it), the application title, the window style, the Japanese font
// substitutes and the '.' decimal point of number texts.
void InitializeApplication();

// Installs the window's texts in `language`: English from the translation built into the
// program; Japanese, the source texts, needs none. False when the translation cannot be loaded.
bool LoadWindowTranslation(UiLanguage language);

class QWidget;

// For the start-up benchmark (bench/startup): with KR7_STARTUP_PROBE set in the environment,
// the first time `shown` has been painted the program prints "shown rss-kb=N" (its resident
// memory then) on standard output and ends at once, writing nothing. Without the variable this
// does nothing.
void EndAtFirstShowingWhenProbed(QWidget *shown);
