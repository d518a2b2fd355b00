#include "lib/thread/excel_loader_thread.h"

#include "lib/sheets/sheet_files.h"
#include "lib/thread/work_stop.h"

#include <exception>

ExcelLoaderThread::ExcelLoaderThread(QString file_path, QObject* parent)
    : QThread(parent), file_path_(std::move(file_path))
{
    qRegisterMetaType<QVector<RecipientPair>>();
    qRegisterMetaType<QVector<ExcludedEntry>>();
}

void ExcelLoaderThread::run()
{
    try {
        const RecipientFile file = read_recipient_file(file_path_);
        emit excluded_found(file.excluded);
        emit finished(file.unique_pairs, file.phone_count, file.total_count);
    } catch (const WorkStopped&) {
        emit stopped();
    } catch (const SheetError& e) {
        emit error(e.message());
    } catch (const std::bad_alloc&) {
        emit error(QStringLiteral("파일이 너무 커서 읽을 수 없습니다."));
    } catch (const std::exception& e) {
        emit error(QString::fromLocal8Bit(e.what()));
    }
}
