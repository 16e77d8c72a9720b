#pragma once

#include <QtGlobal>

class QWidget;
class TZarnEditFrame;

// A saved form is edited in one place at a time: two editors of one form
// would each save over the other's figures. The editing frames keep the
// process's record of open forms (OpenFormRecord); windows that open a form
// ask here first, to bring the editor that holds it to the front.
namespace OpenFormEditors {

// The editing frame that holds the form, outside `besides` (the asking
// window's own editors, which reopen the form as they like); null when none.
TZarnEditFrame* FindOpenEditor(qint32 formId, const QWidget* besides = nullptr);

// Shows the frame's tab and window in front of the others.
void BringToFront(TZarnEditFrame* frame);

// Both: true when the form was open elsewhere and is now in front.
bool ShowIfOpenElsewhere(qint32 formId, const QWidget* besides = nullptr);

} // namespace OpenFormEditors
