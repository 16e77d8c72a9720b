#pragma once

// Registers the shell's window and frame classes by name.
void RegisterShellClasses();
