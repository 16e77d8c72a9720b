/*
 * Builds the application's error and, when wrapping another, carries its shown mark over.
 */
#include "TZarnException.h"

TZarnException::TZarnException(const QString& message, std::exception_ptr cause, bool shown)
    : std::runtime_error(message.toStdString()), message_(message), cause_(std::move(cause)), shown_(shown)
{
}

TZarnException TZarnException::Wrap(const QString& message, std::exception_ptr cause)
{
    bool shown = false;
    if (cause) {
        // An exception_ptr gives access to its exception only by rethrowing it; a cause of another
        // type leaves shown false.
        try {
            std::rethrow_exception(cause);
        } catch (const TZarnException& e) {
            shown = e.Shown();
        } catch (...) {
        }
    }
    return TZarnException(message, cause, shown);
}
