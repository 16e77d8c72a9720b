#pragma once

class TExRichEdit;
class TXMLTag;

// Writes one message of an XML log into a history view as one of the other
// party's, stamped with the log's own date and time.
void ShowLogMsg(TExRichEdit& view, TExRichEdit& scratch, const TXMLTag& message);
