#pragma once

#include <QtGlobal>
#include <array>

// The six setting bytes of an open form (fields 1 to 6 of the form property
// FORM.DATA.SETTING) that choose how its packages are made.
class TZarnFormDataSetting {
public:
    // Byte `number` counted from 1; 0 outside 1..6.
    quint8 Byte(int number) const
    {
        return number >= 1 && number <= int(bytes_.size()) ? bytes_[size_t(number - 1)] : 0;
    }
    void SetByte(int number, quint8 value)
    {
        if (number >= 1 && number <= int(bytes_.size()))
            bytes_[size_t(number - 1)] = value;
    }

    // Encryptor and compressor kinds (TZFDGenerator) of submission packages
    // and of exported filing files.
    quint8 PackageEncryptorKind() const { return Byte(2); }
    quint8 PackageCompressorKind() const { return Byte(3); }
    quint8 ExportEncryptorKind() const { return Byte(5); }
    quint8 ExportCompressorKind() const { return Byte(6); }

private:
    // A DES-encrypted zip for submission, the plain form-data XML for export.
    std::array<quint8, 6> bytes_{1, 0, 0, 0, 2, 1};
};
