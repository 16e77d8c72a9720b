#pragma once

// Registers the windows of this folder by class name.
void RegisterAppClasses();
