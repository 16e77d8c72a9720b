#pragma once

#include <QRect>
#include <QSize>
#include <algorithm>

// Where things go in the call panel. Each picture panel holds its picture at the top left, the
// volume slider with its level meter right of the picture, and below the picture a row of size
// buttons and the byte count. The call panel stacks the camera's panel over the contact's.
namespace CallPanelLayout {

inline constexpr QSize BigPicture{320, 240};
inline constexpr QSize SmallPicture{160, 120};

inline constexpr int PictureLeft = 2;
inline constexpr int PanelTop = 2;      // the camera's panel; the contact's follows PanelGap lower
inline constexpr int PanelGap = 4;
inline constexpr int SliderWidth = 20;
inline constexpr int ButtonHeight = 19;
inline constexpr int LabelHeight = 15;

inline int PicturePanelHeight(QSize picture) { return picture.height() + 21; }
inline int ButtonTop(QSize picture) { return picture.height() + 1; }
inline int LabelTop(QSize picture) { return picture.height() + 4; }
inline QRect PictureRect(QSize picture) { return {QPoint(PictureLeft, 0), picture}; }
// The volume slider and its meter, right of the picture, as high as it.
inline QRect SliderRect(QSize picture)
{
    return {PictureLeft + picture.width() + 2, 0, SliderWidth, picture.height()};
}
inline int PanelWidth(QSize capture, QSize display) { return std::max(capture.width(), display.width()) + 25; }
inline int RequiredHeight(QSize capture, QSize display)
{
    return PicturePanelHeight(capture) + PicturePanelHeight(display) + 8;
}
inline int DisplayPanelTop(QSize capture) { return PanelTop + PicturePanelHeight(capture) + PanelGap; }

} // namespace CallPanelLayout
