#pragma once

// Registers the windows of the income-tax attestation build. Call it after
// RegisterAppClasses and RegisterEitClasses: its login window takes over the
// name TZarnLoginForm, and the taxpayer login window is no longer offered.
void RegisterDivuvoClasses();
