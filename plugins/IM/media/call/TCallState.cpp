/*
 * Finds or creates the one TCallState of a media context, as its direct child, and keeps weak
 * pointers to the calls added to it.
 */
#include "TCallState.h"

#include "TChatCall.h"
#include "TMediaContext.h"

TCallState& TCallState::Of(TMediaContext& context)
{
    auto* state = context.findChild<TCallState*>(QString(), Qt::FindDirectChildrenOnly);
    if (!state)
        state = new TCallState(&context);
    return *state;
}

void TCallState::Add(TChatCall* call)
{
    // Drops the entries of calls destroyed since.
    m_calls.removeAll(nullptr);
    m_calls.append(call);
}

QList<TChatCall*> TCallState::Calls() const
{
    QList<TChatCall*> calls;
    for (const QPointer<TChatCall>& call : m_calls)
        if (call)
            calls.append(call.data());
    return calls;
}
