#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

struct SendData;

// One standard gzip member of data: deflate at level 9, no file name, no time stamp. A large text is
// deflated on up to max_threads cores (0: as many as the machine has, at most 8).
std::optional<QByteArray> gzip_member(const QByteArray& data, QString* error, int max_threads = 0);
// The same of send_data's JSON text, deflated while the text is still being written: the bytes of
// gzip_member(send_data_json(data)).
std::optional<QByteArray> gzip_send_data(const SendData& data, QString* error, int max_threads = 0);

// "tevanopc_{usercode}_{YYYYMMDD}_{HHMMSS}.txt", the characters a file name cannot hold in usercode
// written as "_".
QString send_file_name(const QString& usercode, const QDateTime& local_time);

// Writes bytes whole into `folder` under name; the path written, or nullopt with *error set (a part
// written before a failure is removed).
std::optional<QString> write_send_file(const QString& folder, const QString& name, const QByteArray& bytes,
                                       QString* error);
