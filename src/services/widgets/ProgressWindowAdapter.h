#pragma once

// Makes the shared progress window of worker calls the shell's
// TShowProgressForm. Called once at start-up.
void RegisterProgressWindow();
