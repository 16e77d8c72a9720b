#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QProcess;
class QTemporaryDir;
class QTimer;

// Turns a presentation file into a PDF with LibreOffice headless, in a
// temporary folder of its own with a profile of its own (so no running
// office and no user settings take part), macros off and a time limit.
// The PDF lives as long as the converter: freeing it kills a conversion
// under way and removes the folder.
class TSlideConverter : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultLimitMs = 120000;

    explicit TSlideConverter(QObject* parent = nullptr);
    ~TSlideConverter() override;

    void SetTimeLimit(int ms) { m_limitMs = ms; }
    // Starts the conversion; Converted or Failed follows exactly once.
    void Start(const QString& file);
    bool Running() const;
    const QString& PdfFile() const { return m_pdf; }

    // The program and its arguments for `file` into `outDir` with the
    // profile folder `profile` (the benchmark runs the same command alone).
    // What a file that is no deck gives, on either side of a presentation.
    static inline const QString NotADeckText = QStringLiteral("无法显示此文件：它不是演示文稿。");
    // A deck is a compound file (.ppt, .pps) or a zip package (.pptx,
    // .odp); LibreOffice would read anything else as text and make pages
    // that are no slides.
    static bool LooksLikeDeck(const QString& file);
    // What a deck whose content LibreOffice cannot load gives (its own
    // words are English).
    static inline const QString DamagedText = QStringLiteral("文件已损坏，无法打开演示文稿。");
    static QString Program();
    static QStringList Arguments(const QString& file, const QString& outDir, const QString& profile);
    // Writes the profile's settings that turn macro execution off.
    static bool WriteProfile(const QString& profile);

signals:
    void Converted(const QString& pdf);
    void Failed(const QString& error);

private:
    void Finished();
    void Fail(const QString& error);

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess* m_process = nullptr;
    QTimer* m_limit = nullptr;
    int m_limitMs = DefaultLimitMs;
    QString m_source;
    QString m_pdf;
    bool m_reported = false;
};
