#pragma once

#include <QIcon>
#include <QPixmap>

class QPainter;
class QRectF;

// The messaging client's 24-pixel picture list: contact states, gateway
// states, group arrows, rooms and the notice pictures of toasts. Our own
// drawings, made once per process; an index outside the list gives an
// empty picture.
namespace ImgLst24b {
inline constexpr int Count = 90;
// Indices the windows name.
inline constexpr int Offline = 0;
inline constexpr int Online = 1;
inline constexpr int Away = 2;
inline constexpr int Dnd = 3;
inline constexpr int Pending = 5;
inline constexpr int Xa = 6;
inline constexpr int BlockedOnline = 14;
inline constexpr int BlockedOffline = 15;
inline constexpr int Notice = 22;
inline constexpr int Subscription = 26;
inline constexpr int Offer = 31;
inline constexpr int GroupExpanded = 36;
inline constexpr int GroupCollapsed = 37;
inline constexpr int Room = 85;

QPixmap Pixmap(int index);
QIcon Icon(int index);
// The person figure of the contact pictures, fitted into the box.
void DrawPerson(QPainter& p, const QColor& colour, const QRectF& box);
} // namespace ImgLst24b
