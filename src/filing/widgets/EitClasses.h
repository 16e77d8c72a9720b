#pragma once

// Registers the classes of the income-tax build. Call it after every base
// registration: its account property page takes over the name
// TAccountPropFrame.
void RegisterEitClasses();
