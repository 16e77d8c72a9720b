/*
 * Holds one process-wide factory for submissions; SetFactory has to run before Create can return
 * anything but null.
 */
#include "TZarnDataServiceSubmission.h"

namespace {
// Built on first use, so registration does not depend on static initialisation order.
TZarnDataServiceSubmission::Factory& factory()
{
    static TZarnDataServiceSubmission::Factory instance;
    return instance;
}
} // namespace

void TZarnDataServiceSubmission::SetFactory(Factory made)
{
    factory() = std::move(made);
}

std::unique_ptr<TZarnDataServiceSubmission> TZarnDataServiceSubmission::Create(qint32 formId)
{
    return factory() ? factory()(formId) : nullptr;
}
