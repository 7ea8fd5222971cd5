#include "updater/proxy_settings.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QStringList>
#include <QUrl>

namespace {

// The first of `names` that is set and not empty; the lower-case form is the one tools agree
// on, the upper-case one is what many set anyway.
QString first_set(const QProcessEnvironment &environment, const QStringList &names)
{
    for (const QString &name : names) {
        const QString value = environment.value(name).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

// Whether `host` (and `port`) is one of no_proxy's comma-separated entries: "*" for all, a
// name that matches itself and every name below it (with or without a leading dot), an address,
// each optionally with ":port".
bool excluded(const QString &host, int port, const QString &no_proxy)
{
    const QString name = host.toLower();
    for (QString entry : no_proxy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == QLatin1String("*"))
            return true;
        const int colon = entry.lastIndexOf(QLatin1Char(':'));
        // "::1" and other IPv6 addresses hold colons of their own.
        if (colon > 0 && entry.count(QLatin1Char(':')) == 1) {
            bool numeric = false;
            const int entry_port = entry.mid(colon + 1).toInt(&numeric);
            if (numeric && entry_port != port)
                continue;
            if (numeric)
                entry.truncate(colon);
        }
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        if (name == entry || name.endsWith(QLatin1Char('.') + entry))
            return true;
        const QHostAddress address(name);
        if (!address.isNull() && address.isEqual(QHostAddress(entry)))
            return true;
    }
    return false;
}

// "http://user:password@host:port", or "host:port" with the scheme left out as tools allow.
QNetworkProxy proxy_from(const QString &text)
{
    QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text);
    if (!url.isValid() || url.host().isEmpty())
        return QNetworkProxy(QNetworkProxy::DefaultProxy);
    const QString scheme = url.scheme().toLower();
    const QNetworkProxy::ProxyType type = scheme.startsWith(QLatin1String("socks"))
                                              ? QNetworkProxy::Socks5Proxy
                                              : QNetworkProxy::HttpProxy;
    const quint16 default_port = type == QNetworkProxy::Socks5Proxy ? 1080 : 80;
    QNetworkProxy proxy(type, url.host(), static_cast<quint16>(url.port(default_port)),
                        url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded));
    return proxy;
}

class [[maybe_unused]] SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        return proxy_settings::use_for(query, QProcessEnvironment::systemEnvironment());
    }
};

} // namespace

namespace proxy_settings {

void use_system_configuration()
{
    // Qt asks the system only when told to; on Windows that is the whole configuration.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
#ifndef Q_OS_WIN
    // Elsewhere the environment comes first, in both cases of its names. Qt owns the factory.
    QNetworkProxyFactory::setApplicationProxyFactory(new SystemProxyFactory);
#endif
}

QList<QNetworkProxy> use_for(const QNetworkProxyQuery &query,
                             const QProcessEnvironment &environment)
{
#ifndef Q_OS_WIN
    const QString scheme = query.protocolTag().toLower();
    QStringList names;
    if (scheme == QLatin1String("https"))
        names << QStringLiteral("https_proxy") << QStringLiteral("HTTPS_PROXY");
    // Tools that know only one proxy take http_proxy for every scheme.
    names << QStringLiteral("http_proxy") << QStringLiteral("HTTP_PROXY")
          << QStringLiteral("all_proxy") << QStringLiteral("ALL_PROXY");
    const QString configured = first_set(environment, names);
    if (!configured.isEmpty()) {
        const QString no_proxy =
            first_set(environment, {QStringLiteral("no_proxy"), QStringLiteral("NO_PROXY")});
        if (excluded(query.peerHostName(), query.peerPort(), no_proxy))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        const QNetworkProxy proxy = proxy_from(configured);
        if (proxy.type() != QNetworkProxy::DefaultProxy)
            return {proxy};
    }
#else
    Q_UNUSED(environment)
#endif
    QList<QNetworkProxy> system = QNetworkProxyFactory::systemProxyForQuery(query);
    if (system.isEmpty())
        system << QNetworkProxy(QNetworkProxy::NoProxy);
    return system;
}

} // namespace proxy_settings
