/*
 * Keeps a list of events as one XML file. Save turns the list into bytes with Write and stores
 * them; Load reads the bytes back, lets Read rebuild the events and moves a file that cannot be
 * parsed out of the way. Write and Read share the attribute names and the time format, so a change
 * to one needs the same change in the other.
 */
#include "EventSpool.h"

#include "SafeFileWriter.h"
#include "TJabberEvent.h"
#include "TXMLTagParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace EventSpool {
namespace {
// The short date and long time every stored time is written in.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A missing or malformed number counts as 0: "12" gives 12, "12x" gives 0.
int Number(const TXMLTag& tag, const QString& name)
{
    bool ok = false;
    const int value = tag.GetAttribute(name).toInt(&ok);
    return ok ? value : 0;
}

// Every markup character escaped, and line breaks and tabs as character
// references, so the element stays on one line and reads back unchanged.
QString Escaped(const QString& text)
{
    // One pass over the source text, so the ampersands of the references just written are not
    // escaped again. Raw line breaks and tabs in an attribute would be read back as blanks by an
    // XML parser.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\r': out += QStringLiteral("&#13;"); break;
        case u'\n': out += QStringLiteral("&#10;"); break;
        case u'\t': out += QStringLiteral("&#9;"); break;
        default: out += c; break;
        }
    }
    return out;
}

// The whole text of an element, blanks kept.
QString Text(const TXMLTag& tag)
{
    // Text may be split over several nodes, so they are joined; child elements are passed over.
    QString text;
    for (const auto& node : tag.Nodes())
        if (!node->IsTag())
            text += static_cast<const TXMLCData&>(*node).Text();
    return text;
}

QDateTime Time(const TXMLTag& tag, const QString& name)
{
    // Text that does not fit the format gives an invalid time, which Read tests for. The format
    // has no milliseconds, so these are lost in storing.
    return QDateTime::fromString(tag.GetAttribute(name), kTimeFormat);
}
} // namespace

QByteArray Write(const EventList& events)
{
    // Written here rather than by the element model, which orders
    // attributes by name: readers of the file expect them in this order.
    QString out = QStringLiteral("<spool");
    // An empty list becomes a single self-closed element, so the closing tag at the end is written
    // under the same condition.
    if (events.empty())
        out += QStringLiteral("/>");
    else
        out += u'>';
    for (const auto& event : events) {
        const QString time = event->Time.toString(kTimeFormat);
        out += QStringLiteral("<event");
        // The event keeps one time: its arrival, or the delay stamp that
        // replaced it; it stands for both the creation and the event date.
        const std::pair<const char*, QString> attributes[] = {
            {"img", QString::number(event->ImageIndex)},
            {"caption", event->Caption},
            {"msg", event->Text},
            {"timestamp", time},
            {"edate", time},
            {"elapsed_time", QString::number(event->Elapsed)},
            {"etype", QString::number(event->EventKind)},
            {"from", event->From},
            {"id", event->ID},
            {"data_type", event->Text},
        };
        for (const auto& [name, value] : attributes)
            out += u' ' + QLatin1String(name) + QStringLiteral("=\"") + Escaped(value) + u'"';
        // An event without lines closes itself here, and the continue skips its closing tag.
        if (event->Data.empty()) {
            out += QStringLiteral("/>");
            continue;
        }
        out += u'>';
        for (const TJabberEvent::Line& line : event->Data)
            out += QStringLiteral("<data>") + Escaped(line.Text) + QStringLiteral("</data>");
        out += QStringLiteral("</event>");
    }
    if (!events.empty())
        out += QStringLiteral("</spool>");
    return out.toUtf8() + "\r\n";
}

EventList Read(const QByteArray& text, bool* readable)
{
    EventList events;
    TXMLTagParser parser;
    parser.ParseString(QString::fromUtf8(text), QString());
    // After a parse error no root is taken, so a damaged text yields no events rather than some of
    // them.
    const std::unique_ptr<TXMLTag> root = parser.ErrorCondition().isEmpty() ? parser.PopTag() : nullptr;
    if (readable)
        *readable = root != nullptr;
    if (!root)
        return events;
    // Each child element becomes an event, whatever its name.
    for (const TXMLTag* child : root->ChildTags()) {
        auto event = std::make_unique<TJabberEvent>();
        event->ImageIndex = Number(*child, QStringLiteral("img"));
        event->Caption = child->GetAttribute(QStringLiteral("caption"));
        event->Text = child->GetAttribute(QStringLiteral("msg"));
        // Write gives both attributes the same time; the second is used only when the first is
        // missing or unreadable.
        event->Time = Time(*child, QStringLiteral("edate"));
        if (!event->Time.isValid())
            event->Time = Time(*child, QStringLiteral("timestamp"));
        event->Elapsed = Number(*child, QStringLiteral("elapsed_time"));
        event->EventKind = Number(*child, QStringLiteral("etype"));
        event->From = child->GetAttribute(QStringLiteral("from"));
        event->ID = child->GetAttribute(QStringLiteral("id"));
        // When filled, this attribute wins over "msg". Write puts the same text in both, so the
        // order matters only for files where they differ.
        if (const QString subject = child->GetAttribute(QStringLiteral("data_type")); !subject.isEmpty())
            event->Text = subject;
        for (const TXMLTag* line : child->QueryTags(QStringLiteral("data")))
            event->AddLine(Text(*line));
        events.push_back(std::move(event));
    }
    return events;
}

bool Save(const QString& path, const EventList& events)
{
    const QString folder = QFileInfo(path).absolutePath();
    // An existing folder also counts as success, so this fails only when the folder cannot be
    // made.
    if (!QDir().mkpath(folder))
        return false;
    SafeFileWriter file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(Write(events));
    // The save counts as done only if the commit succeeds.
    return file.commit();
}

EventList Load(const QString& path)
{
    QFile file(path);
    // A file that is missing or cannot be opened gives an empty list, just like an empty spool.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    // Closed before the rename below, since Windows may refuse to rename an open file.
    file.close();
    bool readable = false;
    EventList events = Read(text, &readable);
    // The unreadable file is kept under a new name, so the next Save to this path does not
    // overwrite it. A blank file holds nothing worth keeping and stays. The time down to
    // milliseconds keeps the names of several damaged files apart, as QFile::rename does not
    // replace an existing file.
    if (!readable && !text.trimmed().isEmpty())
        QFile::rename(path, path + QStringLiteral(".damaged-") +
                                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz")));
    return events;
}
} // namespace EventSpool
