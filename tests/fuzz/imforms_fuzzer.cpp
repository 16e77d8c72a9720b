// Hostile service replies into the directory windows' readers: the input is
// parsed as packets; each is rendered as a data form (as received and as a
// form shown for information) whose submission is built, and read as a
// search result in both states, which is then sorted on every column and
// searched, and read as a browse reply. Nothing may crash.
#include "TJUDItem.h"
#include "TfrmBrowse.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"
#include "TframeGeneric.h"
#include "TfrmXData.h"

#include "FuzzApp.h"

#include <QApplication>
#include <cstdint>
#include <cstdlib>

namespace {

void ReadAsForm(const TXMLTag& packet)
{
    TfrmXData form;
    form.Render(packet);
    for (TframeGeneric* field : form.Fields()) {
        (void)field->GetValues();
        (void)field->GetLabelWidth();
    }
    if (auto submit = form.BuildSubmit())
        (void)submit->XML();
    // Nothing was sent: closing would cancel through a session there is none of.
}

void ReadAsResult(const TXMLTag& packet, bool legacy)
{
    TJUDResults results;
    if (results.FillFromReply(packet, legacy) == TJUDResults::Fill::NoRows)
        return;
    TJUDResults::SortState state;
    for (int column = 0; column < int(results.Columns().size()) + 1; ++column) {
        TJUDResults::Click(state, column);
        results.Sort(state);
    }
    (void)results.FindRow(QStringLiteral("a"), int(results.Rows().size()) / 2, true);
}

void ReadAsBrowseReply(TXMLTag& packet)
{
    TfrmBrowse browser;
    browser.BrowseCallback(QStringLiteral("xml"), &packet);
    browser.UpdateItemMenu();
    TBrowseCache::Instance().Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApp<QApplication>();
    // Thousands of fields are a legitimate form; the fuzzer keeps inputs small
    // enough that each run stays quick.
    if (size > 64 * 1024)
        return 0;
    TXMLTagParser parser;
    parser.ParseString(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)), QString());
    while (std::unique_ptr<TXMLTag> tag = parser.PopTag()) {
        ReadAsForm(*tag);
        ReadAsResult(*tag, true);
        ReadAsResult(*tag, false);
        ReadAsBrowseReply(*tag);
    }
    return 0;
}
