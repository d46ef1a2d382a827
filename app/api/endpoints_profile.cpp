// The employee profile (read on the current server), the face search, organisation settings, personal-data
// requests, and push subscriptions and the device token.
#include "api/endpoints.h"

namespace darnovi::endpoints {

// Each function here composes one ApiRequest from a verb, a path and its parameters or body, then
// passes it to a wrapper that fixes the result type of the returned ApiEndpoint. The functions
// share no state. Where an identifier belongs in the path, segment takes it with the text that
// names what is missing.
ApiEndpoint<UserData> employee(const QString& employeeUuid) {
    return record<UserData>(ApiRequest::get(QStringLiteral("/employees/"))
                                .on(ApiBase::CURRENT_SERVER)
                                .segment(employeeUuid, QStringLiteral("no stored user")));
}

ApiEndpoint<QByteArray> employeeQr(const QString& employeeUuid) {
    return picture(ApiRequest::get(QStringLiteral("employee-qr/"))
                       .on(ApiBase::CURRENT_SERVER)
                       .segment(employeeUuid, QStringLiteral("no employee")));
}

// The multipart body is assembled by hand, so the boundary must not occur inside any of the
// images: the receiver would take it for the end of a part.
ApiEndpoint<GlobalSearch> searchByImage(const QList<QByteArray>& jpegImages, const QByteArray& boundary) {
    QByteArray body;
    for (int i = 0; i < jpegImages.size(); ++i) {
        body += "--" + boundary + "\r\n";
        // The parts share one field name and differ by index: two images go out as file_0.jpg and
        // file_1.jpg.
        body += "Content-Disposition: form-data; name=\"faces[]\"; filename=\"file_" + QByteArray::number(i) +
                ".jpg\"\r\n";
        body += "Content-Type: image/jpeg\r\n\r\n";
        body += jpegImages[i];
        // This line end belongs to the delimiter that follows, not to the image.
        body += "\r\n";
    }
    // The two trailing dashes close the form; with an empty list this line is the whole body.
    body += "--" + boundary + "--\r\n";
    return record<GlobalSearch>(
        ApiRequest::post(QStringLiteral("/recognize/search-by-image"))
            .header(QByteArrayLiteral("Content-Type"), "multipart/form-data; boundary=" + boundary)
            .bytes(std::move(body)));
}

ApiEndpoint<OrganizationSettings> organizationSettings() {
    return record<OrganizationSettings>(ApiRequest::get(QStringLiteral("/organization-settings")));
}

ApiEndpoint<std::vector<Pdn>> pdnRequests() {
    // One call asks for the first 100 requests only; later ones need another offset.
    return listOf<Pdn>(ApiRequest::get(QStringLiteral("/pdn-requests"))
                           .param(QStringLiteral("limit"), QStringLiteral("100"))
                           .param(QStringLiteral("offset"), QStringLiteral("0")));
}

ApiEndpoint<bool> pdnRequestAction(const PdnRequest& body) {
    return accepted(ApiRequest::post(QStringLiteral("/pdn-request-action")).json(body.toJson()));
}

ApiEndpoint<std::vector<PushType>> pushTypes() {
    return listOf<PushType>(ApiRequest::get(QStringLiteral("/push-msg-type")));
}

ApiEndpoint<std::vector<PushSub>> pushSubscriptions() {
    return listOf<PushSub>(ApiRequest::get(QStringLiteral("/push-user-subscribe")));
}

ApiEndpoint<PushSub> subscribeToPush(const PushSubRequest& body) {
    return record<PushSub>(ApiRequest::post(QStringLiteral("/push-user-subscribe"))
                               .require(body.user_uuid, QStringLiteral("no stored user"))
                               .json(body.toJson()));
}

ApiEndpoint<bool> deletePushSubscription(const QString& subscriptionUuid) {
    return accepted(ApiRequest::remove(QStringLiteral("/push-user-subscribe/"))
                        .segment(subscriptionUuid, QStringLiteral("no subscription uuid")));
}

ApiEndpoint<bool> sendPushToken(const PushTokenRequest& body) {
    return accepted(ApiRequest::post(QStringLiteral("/push-user-device-token")).json(body.toJson()));
}

// The token travels in the query under a name that masking::url replaces in the log; under another
// name it would be logged as it is.
ApiEndpoint<bool> deletePushToken(const QString& pushToken) {
    return accepted(ApiRequest::remove(QStringLiteral("/push-user-device-token/delete"))
                        .param(QStringLiteral("token"), pushToken));
}

}  // namespace darnovi::endpoints
