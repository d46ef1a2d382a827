#include "sim_fixture.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QTimer>

namespace darnovi::test {

namespace {

class TrustingNetworkManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& original, QIODevice* data) override {
        QNetworkRequest request(original);
        QSslConfiguration tls = request.sslConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(caPath(), QSsl::Pem));
        request.setSslConfiguration(tls);
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

}  // namespace

QString caPath() {
    const QByteArray deps = qgetenv("PELWICK_DEPS_DIR");
    return QString::fromLocal8Bit(deps.isEmpty() ? QByteArray(TEST_SUPPORT_DEPS_DIR) : deps) +
           QStringLiteral("/certs/ca.pem");
}

QSslConfiguration trustingSslConfiguration() {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(caPath(), QSsl::Pem));
    return tls;
}

void trustLocalCaByDefault() {
    QSslConfiguration::setDefaultConfiguration(trustingSslConfiguration());
}

std::unique_ptr<QNetworkAccessManager> makeTrustingNetworkManager(QObject* parent) {
    return std::make_unique<TrustingNetworkManager>(parent);
}

QByteArray HttpResult::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

Json HttpResult::json() const {
    return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

namespace {
sim::SimOptions scaledLimits(sim::SimOptions options) {
    options.limits.headerTimeoutMs = scaledMs(options.limits.headerTimeoutMs);
    options.limits.refusalQuietMs = scaledMs(options.limits.refusalQuietMs);
    return options;
}
}  // namespace

SimFixture::SimFixture(sim::SimOptions options) : _sim(scaledLimits(std::move(options))) {}

SimFixture::~SimFixture() = default;

bool SimFixture::start() {
    return _sim.start(0) != 0;
}

QString SimFixture::hostPort() const {
    return QStringLiteral("127.0.0.1:%1").arg(_sim.port());
}

void SimFixture::exportTileEnvironment() const {
    const QString host = hostPort();
    qputenv("PELWICK_TILE_URL", ("https://" + host + "/maps/dataviz/256/{z}/{x}/{y}.png?key={key}").toUtf8());
    qputenv("PELWICK_TILE_FALLBACK_URL",
            ("https://" + host + "/styles/v1/demo/demostyle/tiles/256/{z}/{x}/{y}@2x?access_token={token}")
                .toUtf8());
    qputenv("PELWICK_TILE_KEY", "simulatorkey");
    qputenv("PELWICK_MAP_TOKEN", "sim.token.demo");
}

QUrl SimFixture::url(const QString& pathAndQuery) const {
    return QUrl(QStringLiteral("https://%1%2").arg(hostPort(), pathAndQuery));
}

QUrl SimFixture::wsUrl(const QString& path, const QString& token) const {
    return QUrl(QStringLiteral("wss://%1%2?access_token=%3").arg(hostPort(), path, token));
}

void SimFixture::exportAppEnvironment() const {
    qputenv("PELWICK_SERVER_HOST", hostPort().toUtf8());
    qputenv("PELWICK_EXTRA_CA", QFile::encodeName(caPath()));
}

bool SimFixture::queueAnswer(const Json& cannedAnswer, QString* error) {
    sim::QueuedAnswer answer;
    if (!sim::QueuedAnswer::fromJson(cannedAnswer, answer, error)) return false;
    _sim.queueAnswer(answer);
    return true;
}

QString SimFixture::tokenFor(const QString& login) {
    const Json* credentials = _sim.state().credentialsFor(login);
    if (!credentials) return {};
    return _sim.state().issueToken(QString::fromStdString(credentials->at("user_uuid").get<std::string>()));
}

HttpResult SimFixture::request(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                               const QList<QPair<QByteArray, QByteArray>>& headers, int timeoutMs) {
    if (!_network) _network = makeTrustingNetworkManager();
    QNetworkRequest request(url(pathAndQuery));
    request.setTransferTimeout(scaledMs(timeoutMs));
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    QNetworkReply* reply = _network->sendCustomRequest(request, method, body);

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();

    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.errorString = reply->errorString();
    if (reply->isOpen()) result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return result;
}

}  // namespace darnovi::test
