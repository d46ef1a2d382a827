#include "profile/document_screen_state.h"

#include "profile/document_images.h"
#include "profile/document_texts.h"
#include "shell/navigator.h"
#include "state/user_provider.h"

namespace darnovi {

DocumentScreenState::DocumentScreenState(QObject* parent) : QObject(parent) {}

void DocumentScreenState::setServices(AppServices* services) {
    if (_services || !services) return;
    _services = services;
    connect(&services->users(), &UserProvider::changed, this, &DocumentScreenState::changed);
    connect(&services->navigator(), &Navigator::returned, this,
            [this](const QString& toRoute, const QVariant& result) {
                if (!_editing || toRoute != QLatin1String("/document")) return;
                _editing = false;
                if (result.canConvert<DocumentSearch>()) takeEdited(result.value<DocumentSearch>());
            });
    emit servicesChanged();
}

void DocumentScreenState::componentComplete() {
    if (!_services) return;
    installDocumentImages(this, _services);
    const QVariant argument = _services->navigator().currentArgument();
    if (argument.canConvert<DocumentSearch>()) setDocument(argument.value<DocumentSearch>());
}

void DocumentScreenState::setDocument(DocumentSearch document) {
    _document = std::move(document);
    // Made once here: the view reads them more than once, and a field's value may be a megabyte.
    _fields = documentFieldRows(_document);
    emit changed();
}

QString DocumentScreenState::title() const {
    return documentTitle(_document);
}
QVariantList DocumentScreenState::fields() const {
    return _fields;
}
QString DocumentScreenState::startDate() const {
    return documentDateText(_document.date_start);
}
QString DocumentScreenState::endDate() const {
    return documentDateText(_document.date_end);
}
QString DocumentScreenState::verification() const {
    return documentVerificationText(_document);
}
QString DocumentScreenState::stateIcon() const {
    return documentStateIcon(_document);
}

QStringList DocumentScreenState::photos() const {
    QStringList out;
    if (!_document.attaches) return out;
    for (const auto& a : *_document.attaches)
        if (a && a->id) out << attachThumbnailUrl(*a->id);
    return out;
}

void DocumentScreenState::edit() {
    if (!_services) return;
    _editing = true;
    _services->navigator().push(QStringLiteral("/adddocument"), QVariant::fromValue(_document));
}

void DocumentScreenState::takeEdited(const DocumentSearch& saved) {
    if (_services && saved.uuid) {
        // The listed document of the same uuid takes the saved values over; the list shows them at once.
        std::vector<DocumentSearch> docs = _services->users().docs();
        for (DocumentSearch& d : docs) {
            if (d.uuid == saved.uuid) {
                d.copyFieldsFrom(saved);
                _services->users().setDocs(std::move(docs));
                break;
            }
        }
    }
    setDocument(saved);
}

}  // namespace darnovi
