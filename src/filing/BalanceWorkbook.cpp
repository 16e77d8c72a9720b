#include "BalanceWorkbook.h"

#include "Figure.h"
#include "NumberText.h"
#include "Sheet.h"
#include "TZarnException.h"
#include "Workbook.h"
#include "WorkbookError.h"
#include "XlsxImporter.h"

#include <QElapsedTimer>
#include <QFile>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Rows past this are not read: a balance table has a few thousand accounts.
constexpr unsigned kRowLimit = 1000000;
// A workbook FreeXL has not read by then is taken for a damaged one.
constexpr qint64 kChildTimeoutMs = 60000;

[[noreturn]] void unreadable(const QString& reason)
{
    throw TZarnException(QStringLiteral("无法读取文件: %1").arg(reason));
}

// The cells of an .xls file as a byte stream: the row count, then for each
// cell that holds a value its row, column, kind and value. Runs in the child
// process, so it touches nothing but FreeXL and the stream.
enum CellKind : char { kNumber = 1, kText = 2 };

bool dumpXls(const QByteArray& path, int columns, std::string& out)
{
    const void* handle = nullptr;
    if (freexl_open(path.constData(), &handle) != FREEXL_OK || !handle)
        return false;
    unsigned rows = 0;
    unsigned short cols = 0;
    bool ok = freexl_select_active_worksheet(handle, 0) == FREEXL_OK &&
              freexl_worksheet_dimensions(handle, &rows, &cols) == FREEXL_OK;
    rows = std::min(rows, kRowLimit);
    const auto put = [&out](const void* data, std::size_t size) {
        out.append(static_cast<const char*>(data), size);
    };
    put(&rows, sizeof rows);
    for (unsigned r = 0; ok && r < rows; ++r) {
        for (int c = 0; ok && c < columns && c < cols; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &cell) != FREEXL_OK) {
                ok = false;
                break;
            }
            double number = 0;
            const char* text = nullptr;
            switch (cell.type) {
            case FREEXL_CELL_INT:
                number = double(cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                number = cell.value.double_value;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = cell.value.text_value ? cell.value.text_value : "";
                break;
            default:
                continue;
            }
            put(&r, sizeof r);
            put(&c, sizeof c);
            const char kind = text ? kText : kNumber;
            put(&kind, 1);
            if (text) {
                const auto size = std::uint32_t(std::strlen(text));
                put(&size, sizeof size);
                put(text, size);
            } else {
                put(&number, sizeof number);
            }
        }
    }
    freexl_close(handle);
    return ok;
}

} // namespace

// Set by a sanitizer runtime (and by a fuzzer through it) when one is linked.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// The child inherits the parent's crash reporting: a sanitizer's death
// callback and the signal handlers a fuzzer or crash reporter installed. A
// death of FreeXL in the child is an unreadable file, not a fault of the
// program, so the child dies of its signal without reporting through them.
void dropInheritedCrashReporting()
{
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(nullptr);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP})
        std::signal(signal, SIG_DFL);
}

// FreeXL reads damaged files out of bounds, so it runs in a child process
// that the parent only reads a stream from: a child that crashes, hangs or
// fails makes the file unreadable, never the program.
std::vector<std::vector<QVariant>> readXls(const QString& path, int columns)
{
    const QByteArray name = QFile::encodeName(path);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        unreadable(path);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        unreadable(path);
    }
    if (pid == 0) {
        dropInheritedCrashReporting();
        close(fds[0]);
        std::string out;
        const bool ok = dumpXls(name, columns, out);
        std::size_t done = 0;
        while (ok && done < out.size()) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                _exit(2);
            done += std::size_t(n);
        }
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    QByteArray stream;
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    char buffer[65536];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int left = int(std::max<qint64>(0, kChildTimeoutMs - clock.elapsed()));
        const int ready = poll(&p, 1, left);
        if (ready == 0) {
            timedOut = true;
            break;
        }
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        stream.append(buffer, n);
    }
    close(fds[0]);
    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        unreadable(path);

    qsizetype at = 0;
    const auto take = [&](void* data, qsizetype size) {
        if (at + size > stream.size())
            unreadable(path);
        std::memcpy(data, stream.constData() + at, std::size_t(size));
        at += size;
    };
    unsigned rows = 0;
    take(&rows, sizeof rows);
    std::vector<std::vector<QVariant>> result(rows, std::vector<QVariant>(std::size_t(columns), QVariant()));
    while (at < stream.size()) {
        unsigned r = 0;
        int c = 0;
        char kind = 0;
        take(&r, sizeof r);
        take(&c, sizeof c);
        take(&kind, 1);
        if (r >= rows || c < 0 || c >= columns)
            unreadable(path);
        QVariant& value = result[r][std::size_t(c)];
        if (kind == kText) {
            std::uint32_t size = 0;
            take(&size, sizeof size);
            if (qsizetype(size) > stream.size() - at)
                unreadable(path);
            value = QString::fromUtf8(stream.constData() + at, qsizetype(size));
            at += qsizetype(size);
        } else {
            double number = 0;
            take(&number, sizeof number);
            value = number;
        }
    }
    return result;
}

std::vector<std::vector<QVariant>> readXlsx(const QString& path, int columns)
{
    workbook::Workbook book;
    try {
        workbook::XlsxImporter::loadFile(path, book);
    } catch (const workbook::WorkbookError& error) {
        unreadable(error.message());
    }
    if (book.sheetCount() == 0)
        return {};
    const workbook::Sheet& sheet = book.sheet(0);
    const int rows = std::min(sheet.usedRowCount(), int(kRowLimit));
    std::vector<std::vector<QVariant>> result(static_cast<std::size_t>(rows), std::vector<QVariant>(static_cast<std::size_t>(columns)));
    if (rows == 0)
        return result;
    sheet.forEachCell(workbook::CellRect{0, 0, columns - 1, rows - 1}, [&](int col, int row, const workbook::Cell& cell) {
        QVariant& value = result[std::size_t(row)][std::size_t(col)];
        if (cell.value.isNumber())
            value = cell.value.numberValue();
        else if (cell.value.isText())
            value = cell.value.textValue();
        else if (cell.value.isBoolean())
            value = cell.value.booleanValue() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    });
    return result;
}

} // namespace

std::vector<std::vector<QVariant>> BalanceWorkbook::ReadFirstSheet(const QString& path, int columns)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        unreadable(file.errorString());
    const QByteArray magic = file.read(8);
    file.close();
    if (magic.startsWith("PK"))
        return readXlsx(path, columns);
    if (magic.startsWith("\xD0\xCF\x11\xE0"))
        return readXls(path, columns);
    unreadable(path);
}

QString BalanceWorkbook::CellText(const QVariant& cell)
{
    // A figure as the spreadsheet shows it: fifteen significant digits
    // strip the binary rest of a computed one, and never reach its cents.
    if (cell.typeId() == QMetaType::Double)
        return workbook::numberToText(Figure::StoredNumber(cell));
    return cell.toString().trimmed();
}
