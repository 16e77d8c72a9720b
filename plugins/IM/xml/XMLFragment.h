#pragma once

// How the readers of complete texts frame them for expat: any leading
// byte-order mark and XML declaration skipped, the rest read as the content
// of a wrapper element, since a text may hold several top-level elements.

#include <QByteArrayView>

namespace XMLFragment {

inline constexpr char Open[] = "<zarn-fragment>";
inline constexpr qsizetype OpenSize = qsizetype(sizeof(Open) - 1);

// Index just after a leading byte-order mark and XML declaration, 0 when
// there is none, -1 when the declaration is cut off.
qsizetype SkipXmlDeclaration(QByteArrayView text);

} // namespace XMLFragment
