#pragma once

#include <QIcon>
#include <QPixmap>

// The service browser's category pictures (user 0, conference 1, render 2,
// keyword 3, any other object 4, service 5, headline 6, application 7):
// our own drawings at any size, made on demand; an index outside the list
// gives the "other object" picture.
namespace BrowseImages {
inline constexpr int Count = 8;
QPixmap Pixmap(int index, int size);
// The picture at the small (16) and large (32) list sizes.
QIcon Icon(int index);
} // namespace BrowseImages
