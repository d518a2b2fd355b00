#include "lib/tls.h"

#include "config/cfg.h"

#include <QCryptographicHash>
#include <QSslError>

#include <mutex>

namespace tls {
namespace {

struct DevCa {
    QList<QSslCertificate> certificates;
    QList<QByteArray> fingerprints;
};

const DevCa& dev_ca()
{
    static const DevCa ca = [] {
        DevCa out;
        const QString path = dev_ca_path();
        if (path.isEmpty())
            return out;
        out.certificates = QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        for (const QSslCertificate& cert : out.certificates)
            out.fingerprints << cert.digest(QCryptographicHash::Sha256);
        return out;
    }();
    return ca;
}

QSslConfiguration build_configuration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::SecureProtocols);
    if (!dev_ca().certificates.isEmpty())
        config.addCaCertificates(dev_ca().certificates);
    return config;
}

// QSslCertificate::verify reads the default configuration's CAs, so the dev CA goes there too.
void install_default()
{
    static std::once_flag once;
    std::call_once(once, [] { QSslConfiguration::setDefaultConfiguration(build_configuration()); });
}

} // namespace

QSslConfiguration client_configuration()
{
    install_default();
    return QSslConfiguration::defaultConfiguration();
}

QList<QSslCertificate> dev_ca_certificates()
{
    return dev_ca().certificates;
}

QList<QByteArray> dev_ca_fingerprints()
{
    return dev_ca().fingerprints;
}

bool accept_dev_chain(const QList<QSslCertificate>& chain, const QString& host)
{
    const QList<QByteArray>& pinned = dev_ca().fingerprints;
    if (pinned.isEmpty() || chain.size() < 2 || host.isEmpty())
        return false;
    if (!pinned.contains(chain.last().digest(QCryptographicHash::Sha256)))
        return false;
    install_default();
    // The CA at the end proves nothing by itself: the leaf must be signed by it, be valid now and name host.
    return QSslCertificate::verify(chain, host).isEmpty();
}

} // namespace tls
