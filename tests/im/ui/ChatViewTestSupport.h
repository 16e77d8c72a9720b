#pragma once

// A message view and its scratch control over a session whose preferences
// the test sets, and a readable picture of what the view shows.
#include "EmoticonImages.h"
#include "MsgDisplay.h"
#include "SessionTestSupport.h"
#include "TExRichEdit.h"
#include "TJabberMessage.h"

#include <QTextBlock>
#include <QUrl>
#include <gtest/gtest.h>

// "<N>" for a picture of the first emoticon set, "<yN>" of the second,
// "<pict>" for any other; paragraph ends "\n".
inline QString PictureName(const QImage& image)
{
    ConfigEmoticons();
    for (const bool first : {true, false}) {
        const TEmoticonImageList& list = first ? imgMSNEmoticons() : imgYahooEmoticons();
        for (int i = 0; i < list.Count(); ++i)
            if (list.Bitmap(i) == image.convertToFormat(QImage::Format_RGB32))
                return QStringLiteral("<%1%2>").arg(first ? QString() : QStringLiteral("y")).arg(i);
    }
    return QStringLiteral("<pict>");
}

inline QImage FragmentImage(const QTextDocument& document, const QTextCharFormat& format)
{
    return document.resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name())).value<QImage>();
}

inline QString Shown(const QTextEdit& view)
{
    const QTextDocument& document = *view.document();
    QString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            out += u'\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat()) {
                for (int i = 0; i < fragment.length(); ++i)
                    out += PictureName(FragmentImage(document, fragment.charFormat()));
            } else {
                out += fragment.text();
            }
        }
    }
    return out;
}

// The colour of the text at a position of the view's plain text.
inline QColor ColourAt(const QTextEdit& view, const QString& piece, int occurrence = 0)
{
    const QString text = view.document()->toRawText();
    qsizetype at = -1;
    for (int i = 0; i <= occurrence; ++i)
        at = text.indexOf(piece, at + 1);
    if (at < 0)
        return {};
    QTextCursor cursor(view.document());
    cursor.setPosition(int(at) + 1);
    return cursor.charFormat().foreground().color();
}

class ChatViewTest : public ::testing::Test
{
protected:
    ChatViewTest()
    {
        MainSession = rig.session.get();
        ConfigEmoticons();
        SetEmoticonsEnabled(true);
        view.setReadOnly(true);
        view.resize(400, 200);
        scratch.hide();
    }
    ~ChatViewTest() override
    {
        SetEmoticonsEnabled(true);
        MainSession = nullptr;
    }
    TPrefController& Prefs() const { return rig.session->Prefs(); }

    static TJabberMessage Message(const QString& nick, const QString& body, bool mine = false)
    {
        TJabberMessage msg;
        msg.Nick = nick;
        msg.SetBody(body);
        msg.Mine = mine;
        msg.Time = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9));
        return msg;
    }

    SessionRig rig{QStringLiteral("demo"), QStringLiteral("secret"), 1};
    TExRichEdit view;
    TExRichEdit scratch;
};
