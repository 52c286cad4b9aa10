#pragma once
// What the program sets up once its application object exists and before its first window. The
// program entry and the window tests share it, so the tests see the windows as delivered.

// The application title, the window style, the Japanese font substitutes, Qt's own Japanese
// texts and the '.' decimal point of number texts.
void InitializeApplication();
