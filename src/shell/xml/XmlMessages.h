/*
 * Holds message texts as UTF-8 constants, with a helper that turns one into a QString. The first
 * group reports errors in a document and shares one opening phrase; the second deals mainly with
 * operations on nodes. Texts with %1 or %2 are patterns whose markers have to be filled, for
 * instance with QString::arg after the conversion.
 */
#pragma once

#include <QString>

// The error texts of the XML object model. Callers and logs match them as
// they stand, so they are kept exactly, Russian as the rest of the model's.
namespace xmlmsg {

inline QString Text(const char* utf8)
{
    // Decodes as UTF-8 whatever the system locale, so the literals must be compiled as UTF-8 too.
    return QString::fromUtf8(utf8);
}

inline constexpr const char* kTextOutsideElement = "Ошибка в XML-документе: текст вне элемента";
inline constexpr const char* kUnexpectedEnd = "Ошибка в XML-документе: неожидаемое завершение текста";
inline constexpr const char* kExpectCommentEnd = "Ошибка в XML-документе: ожидается \"-->\"";
// Differs from the next text only by the ">", so a search for the shorter one must include its
// closing quote.
inline constexpr const char* kExpectCDataEnd = "Ошибка в XML-документе: ожидается \"]]>\"";
inline constexpr const char* kExpectCDataBrackets = "Ошибка в XML-документе: ожидается \"]]\"";
inline constexpr const char* kNoDocTypeName = "Ошибка в XML-документе: не задано имя в типе документа";
inline constexpr const char* kExpectDocTypeEnd = "Ошибка в XML-документе: ожидается \">\" для типа документа";
inline constexpr const char* kUnknownSpecial = "Ошибка в XML-документе: неизвестная специальная инструкция";
inline constexpr const char* kNoPITarget = "Ошибка в XML-документе: не задано имя в обрабатывающей инструкции";
inline constexpr const char* kExpectPIEnd = "Ошибка в XML-документе: ожидается \"?>\"";
// The closing-tag and opening-tag forms of this text differ in a single word and are easily
// swapped.
inline constexpr const char* kExpectEndTagEnd =
    "Ошибка в XML-документе: ожидается \">\" для закрывающего тэга элемента";
inline constexpr const char* kNoEndTagName = "Ошибка в XML-документе: не задано имя закрывающего тэга элемента";
inline constexpr const char* kEndTagMismatch =
    "Ошибка в XML-документе: несоответствие имени закрывающего тэга имени открывающему";
inline constexpr const char* kExpectStartTagEnd =
    "Ошибка в XML-документе: ожидается \">\" для открывающего тэга элемента";
inline constexpr const char* kNoStartTagName = "Ошибка в XML-документе: не задано имя открывающего тэга элемента";
inline constexpr const char* kExpectEmptyTagEnd = "Ошибка в XML-документе: ожидается \"/>\"";
inline constexpr const char* kExpectEquals = "Ошибка в XML-документе: ожидается \"=\" для атрибута элемента";
inline constexpr const char* kNoAttributeName = "Ошибка в XML-документе: не задано имя атрибута элемента";
inline constexpr const char* kNoAttributeValue = "Ошибка в XML-документе: не задано значение атрибута элемента";
inline constexpr const char* kExpectAttribute = "Ошибка в XML-документе: ожидается атрибут элемента";
// Our own limits on outside input, in the same form.
inline constexpr const char* kTooDeep = "Ошибка в XML-документе: слишком глубокая вложенность элементов";
inline constexpr const char* kTooLarge = "Ошибка в XML-документе: слишком большой документ";

inline constexpr const char* kBadConstruct = "XML: неправильная конструкция в XML-документе";
// The quotes belong to the pattern, so the value is passed without them.
inline constexpr const char* kCannotSetValue = "XML: Нельзя изменять значение узла \"%1\"";
inline constexpr const char* kCannotSetText = "XML: Нельзя изменять текст узла \"%1\"";
// %1 is the containing node and %2 the rejected child. Pass both in one arg call: chained calls
// would also replace a "%2" that occurs in the first value.
inline constexpr const char* kCannotContainChild = "XML: узел \"%1\" не может содержать подузел \"%2\"";
inline constexpr const char* kCannotContainChildren = "XML: узел \"%1\" не может содержать подузлы";
inline constexpr const char* kChildNotFound = "XML: Не найден подузел для удаления";
inline constexpr const char* kInTwoLists = "XML: Нельзя добавлять узел в два списка";
inline constexpr const char* kContainsItself = "XML: узел не может содержать сам себя";
// The marker takes the index. Unlike the other texts, this one is in English and has no "XML" in
// it.
inline constexpr const char* kIndexOutOfBounds = "List index out of bounds (%1)";

} // namespace xmlmsg
