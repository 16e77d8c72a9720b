// Outside files of the messaging client's own: the first byte picks an
// address-book line (split, first address, quoting) or a self-update check
// file (parsed, names checked, compared with itself). Nothing may crash,
// and every name the parser lets through stays inside the program folder.
#include "AddressBook.h"
#include "AutoUpdateList.h"
#include "GbkCodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] & 1) {
        const auto entries = AutoUpdateList::Parse(bytes);
        if (entries) {
            for (const auto& [name, value] : *entries)
                if (!AutoUpdateList::IsSafeName(name) || QString(name).replace(u'\\', u'/').split(u'/').contains(QStringLiteral("..")))
                    std::abort();
            if (!AutoUpdateList::ChangedNames(*entries, *entries).isEmpty())
                std::abort();
        }
    } else {
        for (const QString& line : gbk::Decode(bytes).split(u'\n')) {
            const QStringList fields = AddressBook::SplitRecord(line);
            if (fields.size() > 1)
                AddressBook::FirstAddress(fields.at(1));
            for (const QString& field : fields) {
                const QString quoted = AddressBook::QuoteField(field);
                if (quoted != field && !(quoted.startsWith(u'"') && quoted.endsWith(u'"')))
                    std::abort();
            }
        }
    }
    return 0;
}
