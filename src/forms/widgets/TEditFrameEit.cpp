/*
 * Builds the income-tax submitter from the frame's context, whose Accounts, Forms and Config must
 * be set by then, and the shared principal.
 */
#include "TEditFrameEit.h"

#include "TZarnEitFormSubmitter.h"
#include "TZarnPrincipal.h"

std::unique_ptr<TZarnFormSubmitter> TEditFrameEit::CreateSubmitter()
{
    const TZarnEditFrameContext& context = Context();
    return std::make_unique<TZarnEitFormSubmitter>(*this, *context.Accounts, *context.Forms, *context.Config,
                                                   TZarnPrincipal::Instance());
}
