// The navigator's sheet-tree path splitter and tree builder on any text:
// parts never hold the delimiter unless quoted, every sheet gets exactly one
// node, and a node's parent is always an earlier folder.
#include "EitFormNavigation.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList parts = eitnav::SplitSheetPath(text);
    if (!text.contains(QLatin1Char('"')))
        for (const QString& part : parts)
            if (part.contains(QLatin1Char('|')))
                __builtin_trap();
    // The same text as the paths of three sheets, whole and split in two.
    const qsizetype half = text.size() / 2;
    const std::vector<eitnav::SheetTreeInput> sheets = {
        {0, QStringLiteral("a"), text}, {1, QStringLiteral("b"), text.left(half)}, {2, QStringLiteral("c"), text.mid(half)}};
    const std::vector<eitnav::SheetTreeNode> nodes = eitnav::BuildSheetTree(sheets);
    int sheetNodes = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const eitnav::SheetTreeNode& node = nodes[i];
        if (node.Parent >= int(i) || (node.Parent >= 0 && !nodes[std::size_t(node.Parent)].Folder))
            __builtin_trap();
        if (!node.Folder)
            ++sheetNodes;
    }
    if (sheetNodes != 3 || (!nodes[0].Folder && nodes[0].Data != -2))
        __builtin_trap();
    return 0;
}
