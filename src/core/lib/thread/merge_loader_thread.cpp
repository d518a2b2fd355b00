#include "lib/thread/merge_loader_thread.h"

#include "lib/thread/work_stop.h"

#include <exception>

MergeLoaderThread::MergeLoaderThread(QString file_path, QObject* parent)
    : QThread(parent), file_path_(std::move(file_path))
{
    qRegisterMetaType<MergeFile>();
}

void MergeLoaderThread::run()
{
    try {
        emit loaded(read_merge_file(file_path_));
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
