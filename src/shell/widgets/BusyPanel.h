#pragma once

class QLabel;
class QWidget;

// Fills a small borderless window with a raised bevel holding `label` above a
// running busy animation named `animationName`: the look of the progress and
// wait windows.
void BuildBusyPanel(QWidget* window, QLabel* label, const char* animationName);
