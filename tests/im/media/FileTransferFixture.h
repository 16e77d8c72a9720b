#pragma once

// Alice and Bob on the Prosody fixture with the instant-mail pair's in-band
// controllers, Bob's downloads in a folder of the test's own.
#include "InstantMailPair.h"
#include "MediaProsodyFixture.h"

#include "MediaConstants.h"
#include "TfrmTransfer.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>

// Half text, half random bytes: the mix a user sends.
inline QByteArray Content(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    const qint64 half = size / 2;
    static const char text[] = "The quick brown fox jumps over the lazy dog. 纳税申报 ";
    for (qint64 i = 0; i < half; ++i)
        bytes[i] = text[i % (sizeof text - 1)];
    for (qint64 i = half; i < size; ++i)
        bytes[i] = char(gen.generate() & 0xFF);
    return bytes;
}

class FileTransfer : public MediaProsody
{
protected:
    FileTransfer() = default;

    void SetUp() override
    {
        MediaProsody::SetUp();
        pair = std::make_unique<InstantMailPair>(*alice->session, *bob->session, root.path());
        download = root.path() + QStringLiteral("/download");
        bob->session->Prefs().SetString(QStringLiteral("xfer_path"), download);
        bob->session->Prefs().SetInt(QStringLiteral("xfer_port"), 0);
        QDir().mkpath(root.path() + QStringLiteral("/scratch"));
    }
    void TearDown() override
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmTransfer*>(top))
                delete top;
        RunPosted();
        pair.reset();
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = root.path() + QStringLiteral("/scratch/") + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Bob's file offers over UDP open receive windows, the last in `receiver`.
    void OpenReceiveWindows(TMediaContext& b, QPointer<TfrmTransfer>& receiver)
    {
        b.SetOfferHandler(MediaConst::TypeFile, [this, &b, &receiver](const TUDPOffer& offer) {
            receiver = TfrmTransfer::HandleUDPFileOffer(b, *pair->ctrlB, offer);
        });
    }

    QTemporaryDir root;
    QString download;
    std::unique_ptr<InstantMailPair> pair;
};
