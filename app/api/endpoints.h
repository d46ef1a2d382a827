#pragma once
// Every endpoint of the server platform, one short declaration each (api/endpoint.h), grouped by domain:
// endpoints_signin.cpp, endpoints_profile.cpp, endpoints_documents.cpp, endpoints_marks.cpp,
// endpoints_demands.cpp. All go to the main REST base with "X-Access-Token" unless their declaration says
// otherwise.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

#include "api/endpoint.h"
#include "models/absense.h"
#include "models/demand.h"
#include "models/demand_messages.h"
#include "models/documents.h"
#include "models/mark.h"
#include "models/object.h"
#include "models/organization_settings.h"
#include "models/password.h"
#include "models/pdn.h"
#include "models/proxy.h"
#include "models/push.h"
#include "models/reference.h"
#include "models/user.h"
#include "models/user_data.h"

namespace darnovi::endpoints {

// --- sign-in, password recovery and change
ApiEndpoint<LoginResponse> signIn(const LoginRequest& body, const QString& appVersion);
ApiEndpoint<AuthData> account(const std::optional<QString>& token);
ApiEndpoint<bool> sendResetShortCode(const SendResetShortCodeRequest& body);
ApiEndpoint<bool> sendTemporaryPassword(const TempPasswordRequired& body);
ApiEndpoint<bool> resetViaShortCode(const SendResetShortCodeRequest& body);
ApiEndpoint<User> changePassword(const PasswordRequest& body, const QString& userUuid);
ApiEndpoint<PasswordComplexity> passwordComplexity();

// --- employee profile, face search, organisation settings, personal-data requests, push
ApiEndpoint<UserData> employee(const QString& employeeUuid);
// The employee's QR code, an image, on the current server with the stored token.
ApiEndpoint<QByteArray> employeeQr(const QString& employeeUuid);
ApiEndpoint<GlobalSearch> searchByImage(const QList<QByteArray>& jpegImages, const QByteArray& boundary);
ApiEndpoint<OrganizationSettings> organizationSettings();
ApiEndpoint<std::vector<Pdn>> pdnRequests();
ApiEndpoint<bool> pdnRequestAction(const PdnRequest& body);
ApiEndpoint<std::vector<PushType>> pushTypes();
ApiEndpoint<std::vector<PushSub>> pushSubscriptions();
ApiEndpoint<PushSub> subscribeToPush(const PushSubRequest& body);
ApiEndpoint<bool> deletePushSubscription(const QString& subscriptionUuid);
ApiEndpoint<bool> sendPushToken(const PushTokenRequest& body);
ApiEndpoint<bool> deletePushToken(const QString& pushToken);

// --- documents service, and the upload on the main base
ApiEndpoint<std::vector<DocumentSearch>> documentSearch(const QString& employeeUuid);
ApiEndpoint<std::vector<DocumentType>> documentTypes();
// A document's attached photo, "files/<id>" of the documents base, with "Cookie: access_token=<token>" (the
// token never goes into an address) and no "X-Access-Token".
ApiEndpoint<QByteArray> documentFile(const QString& attachmentId, const QString& token);
ApiEndpoint<DocumentSearch> createDocument(const DocumentEditRequest& body);
ApiEndpoint<DocumentSearch> editDocument(const QString& documentUuid, const DocumentEditRequest& body);
ApiEndpoint<Attach> upload(const QString& fileName, const QString& mimeType, const QByteArray& bytes);
// The same upload with the body streamed from an open file.
ApiEndpoint<Attach> upload(const QString& fileName, const QString& mimeType, std::shared_ptr<QIODevice> file);

// --- marks, reports, absences, work objects
ApiEndpoint<bool> sendMark(const MarkRequest& body);
ApiEndpoint<RecordList<Mark>> reports(const MarksRequest& body);
ApiEndpoint<RecordList<Absense>> absences(const AbsenseRequest& body);
ApiEndpoint<std::vector<OObject>> objects(int limit, int offset, const std::optional<QString>& search);
ApiEndpoint<std::vector<ObjectDistanceResponse>> objectDistance(const ObjectDistanceRequest& body);

// --- demand market, reference data, shift tasks
ApiEndpoint<std::vector<Demand>> demandsAggregated(const NewDemandRequest& body);
ApiEndpoint<std::vector<Demand>> demandsMarketAggregated(const NewDemandRequest& body);
ApiEndpoint<RecordList<DemandMarketBid>> demandMarketBids(const DemandMarketBidRequest& body);
// The customer organisation of each contract, until the first that cannot be read; never fails on content.
ApiEndpoint<std::vector<Organization>> demandContracts(const QDateTime& start, const QDateTime& end,
                                                       const QString& contractorUuid);
// The two demand actions: the answer is a list whose first element is the result; an empty list is a failure.
ApiEndpoint<DemandActionResponse> sendBid(const QString& demandUuid, const QString& marketUuid,
                                          const QString& employeeUuid);
ApiEndpoint<DemandActionResponse> revokeBid(const QString& demandUuid, const QString& marketBidUuid);
ApiEndpoint<Unit> ownerUnit();
// One page of a paged search, or the one-page speciality search.
ApiEndpoint<OrganizationsData> organizationsPage(const ObjectsLimitRequest& page);
ApiEndpoint<SpecialitiesData> specialitiesPage(const ObjectsLimitRequest& page);
ApiEndpoint<SpecialitiesData> specialities(const NoLimitRequest& body);
ApiEndpoint<ProxyResponse> apProxy(const ProxyRequest& body);

}  // namespace darnovi::endpoints
