#pragma once

class QTextEdit;
class TXMLTag;

// Writes one message of an XML log into a history view, as one of the
// other party's, stamped with its own date and time.
void ShowLogMsg(QTextEdit& view, const TXMLTag& message);
