#pragma once
// A GET of a picture (a profile or mark photo, the QR code, a document's thumbnail) on a network manager
// shared by every such fetch, with the time-outs of every call (HttpRequest's connect, receive and deadline)
// and a bound on the answer's size; an answer cut short fails. Not seen by any interceptor: the bodies are
// binary and never logged.
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <QCoro/QCoroTask>

#include "api/http_client.h"

namespace darnovi {

// The description of a fetch that ended because its answer grew past `maxAnswerBytes`.
QString answerTooLargeText(qint64 maxAnswerBytes);

// `request.method` and any body are ignored: a GET goes out. maxAnswerBytes 0: no bound. Redirects follow
// `redirects` (QNetworkRequest::SameOriginRedirectPolicy for a request that carries a credential).
QCoro::Task<HttpResult> fetchUnlogged(QNetworkAccessManager& network, HttpRequest request, qint64 maxAnswerBytes,
                                      QNetworkRequest::RedirectPolicy redirects);

}  // namespace darnovi
