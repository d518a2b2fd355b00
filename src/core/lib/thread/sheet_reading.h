#pragma once

#include "lib/sheets/cell.h"
#include "lib/thread/work_stop.h"

#include <QString>

#include <exception>
#include <new>

// Runs a file read on a loader thread and turns each way it can end into one report: a stop the user asked
// for, or the message the user is shown.
template <typename Read, typename Stopped, typename Failed>
void run_sheet_reading(const Read& read, const Stopped& stopped, const Failed& failed)
{
    try {
        read();
    } catch (const WorkStopped&) {
        stopped();
    } catch (const SheetError& e) {
        failed(e.message());
    } catch (const std::bad_alloc&) {
        failed(QStringLiteral("파일이 너무 커서 읽을 수 없습니다."));
    } catch (const std::exception& e) {
        failed(QString::fromLocal8Bit(e.what()));
    }
}
