#pragma once

// Registers the window classes of the filing layer by name. Call it after
// RegisterServicesClasses: the wizard creates the account property frame by
// its registered name.
void RegisterFilingClasses();
