#pragma once

// Registers the page classes of the services layer by name.
void RegisterServicesClasses();
