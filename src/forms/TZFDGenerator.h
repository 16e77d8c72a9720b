#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class TZFDCompressor;
class TZFDEncryptor;

// Encryptor kinds: 0 DES, 1 certificate (refused), any other value none.
enum class ZFDEncryptorKind : quint8 { DES = 0, PKI = 1, None = 2 };
// Compressor kinds: 0 zip, any other value none.
enum class ZFDCompressorKind : quint8 { PKZip = 0, None = 1 };

// The form-data codec: ZFD form files (the DES stream form of a workbook
// under the codec key) and ZFD packages (form-data XML and workbook, packed
// and encrypted by the chosen kinds) that carry a form to the back end.
class TZFDGenerator {
public:
    // The codec key of the settings (ZarnSecrets::FormFileKey), no file name,
    // both kinds 0.
    TZFDGenerator();
    // `fileName` names the package entries; only its base name is used.
    // `key` is the 8-byte DES key.
    TZFDGenerator(QString fileName, QByteArray key);
    ~TZFDGenerator();

    void SetCompressorKind(quint8 kind) { compressorKind_ = kind; }
    void SetEncryptorKind(quint8 kind) { encryptorKind_ = kind; }
    quint8 CompressorKind() const { return compressorKind_; }
    quint8 EncryptorKind() const { return encryptorKind_; }
    const QString& FileName() const { return fileName_; }

    QByteArray Encrypt(const QByteArray& source) const;
    QByteArray Decrypt(const QByteArray& source) const;

    // The package of a form: with a workbook that is not empty,
    // Encrypt(PackPair(Encrypt(workbook) as N, xml as X)); without one,
    // Encrypt(Pack(xml as X)). N and X are the file's base name with the
    // extensions ".zfd" and ".xml".
    QByteArray Generate(const QByteArray& workbook, const QByteArray& xml) const;

    // The base name of `fileName` with its extension replaced by (or, without
    // one, followed by) `extension`.
    static QString EntryName(const QString& fileName, const QString& extension);

    std::unique_ptr<TZFDEncryptor> MakeEncryptor() const;
    std::unique_ptr<TZFDCompressor> MakeCompressor() const;

private:
    QString fileName_;
    QByteArray key_;
    quint8 compressorKind_ = 0;
    quint8 encryptorKind_ = 0;
};
