// The documents service (its own base and time-out), and the file upload on the main base.
#include "api/endpoints.h"

namespace darnovi::endpoints {

// Searches by a list of employees that here holds exactly one. The require() call keeps a search
// with an empty id from being sent when no user is stored.
ApiEndpoint<std::vector<DocumentSearch>> documentSearch(const QString& employeeUuid) {
    DocumentSearchRequest body;
    body.dv_employee_uuids = QStringList{employeeUuid};
    // Read on the thread pool: a document's field may hold a megabyte.
    return readOnPool(listOf<DocumentSearch>(ApiRequest::post(QStringLiteral("/search"))
                                                 .on(ApiBase::DOCUMENTS)
                                                 .require(employeeUuid, QStringLiteral("no stored user"))
                                                 .json(body.toJson())));
}

// The token travels in the Cookie header, so noToken() turns the usual header off. That cookie
// must be added before picture() sees the request: picture() keeps redirects on the same origin
// when it finds a token or any header, and so the cookie stays with the documents server. A "/"
// inside the id is percent-encoded and can't add a path level.
ApiEndpoint<QByteArray> documentFile(const QString& attachmentId, const QString& token) {
    return picture(ApiRequest::get(QStringLiteral("files/"))
                       .on(ApiBase::DOCUMENTS)
                       .segment(attachmentId, QStringLiteral("no file"))
                       .noToken()
                       .header(QByteArrayLiteral("Cookie"), "access_token=" + token.toUtf8()));
}

ApiEndpoint<std::vector<DocumentType>> documentTypes() {
    return listOf<DocumentType>(ApiRequest::get(QStringLiteral("/document-types")).on(ApiBase::DOCUMENTS));
}

ApiEndpoint<DocumentSearch> createDocument(const DocumentEditRequest& body) {
    return record<DocumentSearch>(
        ApiRequest::post(QStringLiteral("/documents")).on(ApiBase::DOCUMENTS).json(body.toJson()));
}

// An empty uuid stops the request, which would otherwise be a PUT to the bare "/documents/" path.
ApiEndpoint<DocumentSearch> editDocument(const QString& documentUuid, const DocumentEditRequest& body) {
    return record<DocumentSearch>(ApiRequest::put(QStringLiteral("/documents/"))
                                      .on(ApiBase::DOCUMENTS)
                                      .segment(documentUuid, QStringLiteral("no document uuid"))
                                      .json(body.toJson()));
}

// The body is the raw file, not a multipart form, so its name and type go in the query. The type
// is repeated as Content-Type because bytes() sets no header of its own.
ApiEndpoint<Attach> upload(const QString& fileName, const QString& mimeType, const QByteArray& bytes) {
    return record<Attach>(ApiRequest::post(QStringLiteral("/upload"))
                              .param(QStringLiteral("mime_type"), mimeType)
                              .param(QStringLiteral("filename"), fileName)
                              .header(QByteArrayLiteral("Content-Type"), mimeType.toUtf8())
                              .header(QByteArrayLiteral("Connection"), QByteArrayLiteral("keep-alive"))
                              .bytes(bytes));
}

// Differs from the overload above only in the body: the request shares ownership of the device and
// so keeps it alive. The device must already be open, as it is read while sending.
ApiEndpoint<Attach> upload(const QString& fileName, const QString& mimeType,
                           std::shared_ptr<QIODevice> file) {
    return record<Attach>(ApiRequest::post(QStringLiteral("/upload"))
                              .param(QStringLiteral("mime_type"), mimeType)
                              .param(QStringLiteral("filename"), fileName)
                              .header(QByteArrayLiteral("Content-Type"), mimeType.toUtf8())
                              .header(QByteArrayLiteral("Connection"), QByteArrayLiteral("keep-alive"))
                              .stream(std::move(file)));
}

}  // namespace darnovi::endpoints
