#pragma once

#include <functional>

struct TZarnEditFrameContext;

// Registers the page classes of the forms layer by name. `context` gives the
// facades of the running program when a frame is made; they are created
// after registration, once the database is open.
void RegisterFormsClasses(std::function<TZarnEditFrameContext()> context);
