#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

// The one TLS policy of the client: verification always on, the system's CAs, and in development
// builds also the local service's CA.
namespace tls {

// The configuration every HTTPS request of the client uses.
QSslConfiguration client_configuration();

// The development CA's certificates (empty outside development builds or when the file is unreadable).
QList<QSslCertificate> dev_ca_certificates();

// SHA-256 fingerprints of the development CA, read once from its file.
QList<QByteArray> dev_ca_fingerprints();

// The answer to a certificate error of the web engine: true only when the presented chain (leaf first)
// ends in the development CA, compared by fingerprint, and verifies for host against it.
bool accept_dev_chain(const QList<QSslCertificate>& chain, const QString& host);

} // namespace tls
