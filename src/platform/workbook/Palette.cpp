/*
 * Maps between palette indexes and RGB colours through one fixed table. Index to colour is a
 * bounds-checked lookup. Colour to index scans the whole table for the smallest distance, with a
 * rule for ties because some colours stand in it twice.
 */
#include "Palette.h"

#include <limits>

namespace workbook {

namespace {
// Packed as 0xRRGGBB without alpha. The position is the index, so entries must not be reordered.
constexpr std::uint32_t kColours[Palette::kSize] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};
} // namespace

bool Palette::colour(int index, std::uint32_t* rgb)
{
    if (index < 0 || index >= kSize)
        return false;
    *rgb = 0xFF000000u | kColours[index];
    return true;
}

// Alpha in rgb is ignored. The distance is the sum of the squared channel differences: 0xFE0000
// lies 1 from index 2 (0xFF0000) and 15876 from index 8 (0x800000).
int Palette::nearestIndex(std::uint32_t rgb)
{
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (int i = 0; i < kSize; ++i) {
        const long dr = long(((kColours[i] >> 16) & 0xFF)) - ((rgb >> 16) & 0xFF);
        const long dg = long(((kColours[i] >> 8) & 0xFF)) - ((rgb >> 8) & 0xFF);
        const long db = long((kColours[i] & 0xFF)) - (rgb & 0xFF);
        const long d = dr * dr + dg * dg + db * db;
        // The palette repeats ten colours; 16..31 are the chart colours, so a
        // file's light turquoise becomes 33, the index forms compare with, not 19.
        const bool chartOnly = best >= 16 && best <= 31 && (i < 16 || i > 31);
        if (d < bestDistance || (d == bestDistance && chartOnly)) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

} // namespace workbook
